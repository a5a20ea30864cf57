#include "BenchReceiver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace bench {

namespace {

// Large reads: the receiver must never be what limits a contender on loopback.
constexpr std::size_t kReadSize = std::size_t{1} << 20;
constexpr std::size_t kLongestHead = 64 * 1024;
constexpr std::size_t kKeptTail = 512;

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The value of a header in the request's head, found without regard to case; empty if absent.
std::string headerValue(const std::string& head, std::string_view name) {
    const std::string lowered = lower(head);
    const std::string key = "\r\n" + lower(name) + ":";
    const std::size_t at = lowered.find(key);
    if (at == std::string::npos) {
        return {};
    }
    std::size_t from = at + key.size();
    const std::size_t end = head.find("\r\n", from);
    while (from < end && (head[from] == ' ' || head[from] == '\t')) {
        ++from;
    }
    return head.substr(from, end - from);
}

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

}  // namespace

BenchReceiver::BenchReceiver() {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenFd_, 16) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listenFd_);
        throw std::runtime_error(std::string("cannot listen on 127.0.0.1: ") +
                                 std::strerror(errno));
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

BenchReceiver::~BenchReceiver() {
    stopping_ = true;
    thread_.join();
    close(listenFd_);
}

std::string BenchReceiver::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::size_t BenchReceiver::count() const {
    std::lock_guard lock(mutex_);
    return count_;
}

std::optional<Received> BenchReceiver::last() const {
    std::lock_guard lock(mutex_);
    return last_;
}

void BenchReceiver::run() {
    while (!stopping_) {
        pollfd waiting{listenFd_, POLLIN, 0};
        if (poll(&waiting, 1, 200) <= 0) {
            continue;
        }
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // A contender that stalls fails its run instead of holding the benchmark.
        const timeval limit{120, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        serve(fd);
        close(fd);
    }
}

void BenchReceiver::record(Received received) {
    const std::lock_guard lock(mutex_);
    ++count_;
    last_ = std::move(received);
}

void BenchReceiver::serve(int fd) {
    Received received;
    const auto buffer = std::make_unique_for_overwrite<char[]>(kReadSize);
    std::string head;
    std::size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos) {
        const ssize_t got = recv(fd, buffer.get(), kReadSize, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            received.problem = "the connection ended inside the request's head";
            return record(std::move(received));
        }
        head.append(buffer.get(), static_cast<std::size_t>(got));
        headEnd = head.find("\r\n\r\n");
        if (headEnd == std::string::npos && head.size() > kLongestHead) {
            received.problem = "a request head of more than 64 KB";
            return record(std::move(received));
        }
    }
    std::string body = head.substr(headEnd + 4);
    head.resize(headEnd + 2);
    received.method = head.substr(0, head.find(' '));
    if (!headerValue(head, "Transfer-Encoding").empty()) {
        received.problem = "a chunked body, which this receiver does not count";
        record(std::move(received));
        sendAll(fd,
                "HTTP/1.1 411 Length Required\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    const std::string lengthText = headerValue(head, "Content-Length");
    const std::uint64_t length = lengthText.empty() ? 0 : std::stoull(lengthText);
    if (lower(headerValue(head, "Expect")) == "100-continue") {
        sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    }

    // The body is counted, its first bytes kept for a part's headers and its last for the
    // closing boundary.
    std::string first = body.substr(0, kLongestHead);
    std::string tail = body.size() > kKeptTail ? body.substr(body.size() - kKeptTail) : body;
    std::uint64_t done = body.size();
    while (done < length) {
        const ssize_t got = recv(fd, buffer.get(), kReadSize, 0);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            received.bodyBytes = done;
            received.problem = "the body ended after " + std::to_string(done) + " of " +
                               std::to_string(length) + " bytes";
            return record(std::move(received));
        }
        const std::string_view piece(buffer.get(), static_cast<std::size_t>(got));
        if (first.size() < kLongestHead) {
            first.append(piece.substr(0, kLongestHead - first.size()));
        }
        if (piece.size() >= kKeptTail) {
            tail.assign(piece.substr(piece.size() - kKeptTail));
        } else {
            tail.append(piece);
            tail.erase(0, tail.size() > kKeptTail ? tail.size() - kKeptTail : 0);
        }
        done += piece.size();
    }
    received.bodyBytes = done;
    received.contentBytes = done;

    const std::string type = headerValue(head, "Content-Type");
    const std::size_t boundaryAt = type.find("boundary=");
    if (type.rfind("multipart/form-data", 0) == 0 && boundaryAt != std::string::npos) {
        const std::string closing = "\r\n--" + type.substr(boundaryAt + 9) + "--\r\n";
        const std::size_t partHead = first.find("\r\n\r\n");
        if (partHead == std::string::npos || !tail.ends_with(closing) ||
            done < partHead + 4 + closing.size()) {
            received.problem = "a multipart body without its part's headers or closing boundary";
        } else {
            received.contentBytes = done - (partHead + 4) - closing.size();
        }
    }
    // Counted before the answer goes: a client that has its answer may end at once, and the
    // count must already be there for whoever looks then.
    record(std::move(received));
    sendAll(fd,
            "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n"
            "Connection: close\r\n\r\nOK");
    shutdown(fd, SHUT_WR);
}

}  // namespace bench
