#include "RawServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tavrel::test {

namespace {

constexpr int kPollMs = 20;
constexpr int kIdleLimitMs = 5000;

std::size_t contentLength(const std::string& head) {
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto pos = lower.find("\r\ncontent-length:");
    if (pos == std::string::npos) {
        return 0;
    }
    return static_cast<std::size_t>(std::stoull(lower.substr(pos + 17)));
}

}  // namespace

RawServer::RawServer(std::string reply) {
    setReply(std::move(reply));
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listenFd_ < 0) {
        throw std::runtime_error("socket() failed");
    }
    const int on = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("raw test server could not listen on 127.0.0.1");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
}

RawServer::~RawServer() {
    stopping_ = true;
    thread_.join();
    ::close(listenFd_);
}

std::string RawServer::url(const std::string& path, const std::string& host) const {
    return "http://" + host + ":" + std::to_string(port_) + path;
}

void RawServer::setReply(std::string reply) {
    setHandler([reply = std::move(reply)](const std::string&) { return reply; });
}

void RawServer::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<std::string> RawServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t RawServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool RawServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

std::string RawServer::reply(const std::string& statusLine, const std::string& body,
                             const std::vector<std::string>& headerLines) {
    std::string out = statusLine + "\r\n";
    for (const auto& line : headerLines) {
        out += line + "\r\n";
    }
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return out + body;
}

void RawServer::run() {
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0) {
            continue;
        }
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd >= 0) {
            serveOne(fd);
            ::close(fd);
        }
    }
}

void RawServer::serveOne(int fd) {
    std::string data;
    std::size_t needed = std::string::npos;  // total bytes once the head is complete
    char buffer[64 * 1024];
    int idleMs = 0;
    while (!stopping_ && (needed == std::string::npos || data.size() < needed)) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, kPollMs);
        if (ready <= 0) {
            idleMs += kPollMs;
            if (idleMs > kIdleLimitMs) {
                break;
            }
            continue;
        }
        idleMs = 0;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        data.append(buffer, static_cast<std::size_t>(n));
        if (needed == std::string::npos) {
            const auto end = data.find("\r\n\r\n");
            if (end != std::string::npos) {
                needed = end + 4 + contentLength(data.substr(0, end + 2));
            }
        }
    }

    Handler handler;
    {
        std::lock_guard lock(mutex_);
        handler = handler_;
    }
    const std::string answer = handler ? handler(data) : std::string();
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(data));
    }
    arrived_.notify_all();

    std::size_t sent = 0;
    while (sent < answer.size()) {
        const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    // Drain what the client may still send so the close does not turn into a reset that
    // could cut off the reply before the client read it.
    for (int i = 0; i < 10; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kPollMs) <= 0 || ::recv(fd, buffer, sizeof buffer, 0) <= 0) {
            break;
        }
    }
}

std::vector<std::string> headerLines(const std::string& rawRequest) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < rawRequest.size()) {
        const auto end = rawRequest.find("\r\n", pos);
        if (end == std::string::npos || end == pos) {
            break;
        }
        lines.push_back(rawRequest.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}

}  // namespace tavrel::test
