/*
 * Runs a small forwarding proxy on one background thread: it accepts a connection, reads and
 * records one request head, then answers with an error or connects to a loopback origin and copies
 * bytes between the two. The test's thread sets the credentials and the delay and reads the
 * recorded requests, all under mutex_. An atomic flag ends the accept loop, the reading of a head
 * and the wait before a CONNECT answer. A connection carries one request, and its socket is closed
 * once serveOne() returns.
 */
#include "LoopbackProxy.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "Sockets.h"

namespace tavrel::test {

namespace {

// The longest single poll, and so about how long the loops that test stopping_ can take to see it.
constexpr int kPollMs = 20;
// Counted in empty polls: 5000 / 20 means giving up after 250 of them.
constexpr int kIdleLimitMs = 5000;

sockets::Socket native(std::intptr_t fd) {
    return static_cast<sockets::Socket>(fd);
}

std::string lowerCase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Repeats because one send may take only part of the data. After a failed send the rest is
// dropped, and the caller is not told.
void sendAll(sockets::Socket s, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const long n = sockets::sendSome(s, data.data() + sent, data.size() - sent);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

// extraHeader must end with its own CRLF, since the next header follows it directly.
std::string reply(const std::string& statusLine, const std::string& extraHeader = {}) {
    return "HTTP/1.1 " + statusLine + "\r\n" + extraHeader +
           "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

// The port of a loopback "host:port"; 0 for any other host.
int loopbackPort(const std::string& hostAndPort) {
    // Splits at the last colon: "localhost:8080" gives the host "localhost" and port 8080. A
    // missing colon or a port that std::stoi cannot read gives 0, which serveOne() answers with
    // 403.
    const auto colon = hostAndPort.rfind(':');
    if (colon == std::string::npos) {
        return 0;
    }
    const std::string host = lowerCase(hostAndPort.substr(0, colon));
    if (host != "127.0.0.1" && host != "localhost") {
        return 0;
    }
    try {
        return std::stoi(hostAndPort.substr(colon + 1));
    } catch (const std::exception&) {
        return 0;
    }
}

// The caller owns the returned socket and must close it. After a failed connect it is closed here
// and kInvalid is returned.
sockets::Socket connectLoopback(int port) {
    const sockets::Socket s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s == sockets::kInvalid) {
        return s;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<unsigned short>(port));
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        sockets::close(s);
        return sockets::kInvalid;
    }
    return s;
}

// Copies bytes both ways until both sides have closed, or nothing moved for a while.
void relay(sockets::Socket client, sockets::Socket origin) {
    char buffer[64 * 1024];
    bool clientOpen = true;
    bool originOpen = true;
    int idleMs = 0;
    while ((clientOpen || originOpen) && idleMs < kIdleLimitMs) {
        // A side that has closed stays readable; only the open ones are waited for.
        const int ready = clientOpen ? sockets::pollTwo(client, origin, kPollMs)
                                     : (sockets::pollOne(origin, kPollMs) > 0 ? 2 : 0);
        if (ready < 0) {
            return;
        }
        if (ready == 0) {
            idleMs += kPollMs;
            continue;
        }
        idleMs = 0;
        // The bits match those in ready, so a value of 3 serves both sides in one pass. open is a
        // reference, so clearing it changes the flag that the outer loop tests.
        const struct {
            int bit;
            sockets::Socket from;
            sockets::Socket to;
            bool& open;
        } sides[] = {{1, client, origin, clientOpen}, {2, origin, client, originOpen}};
        for (const auto& side : sides) {
            if ((ready & side.bit) == 0 || !side.open) {
                continue;
            }
            const long n = sockets::recvSome(side.from, buffer, sizeof buffer);
            if (n <= 0) {
                // End of data or an error. Shutting only the write half passes the end on, while
                // the opposite direction can still carry the rest of a reply.
                side.open = false;
                ::shutdown(side.to, sockets::kShutWrite);
                continue;
            }
            sendAll(side.to, std::string(buffer, static_cast<std::size_t>(n)));
        }
        if (!originOpen) {
            return;  // the origin said all it will say; the client needs nothing more
        }
    }
}

}  // namespace

// The colon is part of the comparison, so "Proxy" does not match a "Proxy-Authorization" line. For
// a value of blanks only, find_first_not_of gives npos and the erase leaves an empty string.
std::string LoopbackProxy::Request::header(const std::string& name) const {
    const std::string wanted = lowerCase(name) + ":";
    for (const std::string& line : headerLines) {
        if (lowerCase(line.substr(0, wanted.size())) == wanted) {
            std::string value = line.substr(wanted.size());
            value.erase(0, value.find_first_not_of(" \t"));
            return value;
        }
    }
    return {};
}

// Tells a header with an empty value from a missing one; header() returns "" for both.
bool LoopbackProxy::Request::hasHeader(const std::string& name) const {
    const std::string wanted = lowerCase(name) + ":";
    return std::any_of(headerLines.begin(), headerLines.end(), [&](const std::string& line) {
        return lowerCase(line.substr(0, wanted.size())) == wanted;
    });
}

LoopbackProxy::LoopbackProxy() {
    listenFd_ = static_cast<std::intptr_t>(
        sockets::BindLoopback(true, port_, "loopback proxy could not listen on 127.0.0.1"));
    // Started last, because run() reads listenFd_ at once and without a lock.
    thread_ = std::thread([this] { run(); });
}

LoopbackProxy::~LoopbackProxy() {
    // The order matters: the flag lets run() end, the join waits for the connection in hand, and
    // only then is the listener closed, when no thread polls it any more.
    stopping_ = true;
    thread_.join();
    sockets::close(native(listenFd_));
}

std::string LoopbackProxy::url(const std::string& userInfo) const {
    return "http://" + (userInfo.empty() ? std::string() : userInfo + "@") +
           "127.0.0.1:" + std::to_string(port_);
}

void LoopbackProxy::requireBasicCredentials(const std::string& user, const std::string& password) {
    const std::string plain = user + ":" + password;
    // Base64 turns every 3 bytes begun into 4 characters, and EVP_EncodeBlock adds a terminating
    // NUL. "user:pw" has 7 bytes: 4 * (9 / 3) + 1 = 13. The function returns 12, and the resize
    // below cuts off the NUL.
    std::string encoded(4 * ((plain.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                  reinterpret_cast<const unsigned char*>(plain.data()),
                                  static_cast<int>(plain.size()));
    encoded.resize(static_cast<std::size_t>(n));
    std::lock_guard lock(mutex_);
    expectedAuthorization_ = "Basic " + encoded;
}

// asked runs on the proxy's thread with mutex_ released, so it may call requests(). A later call
// replaces both settings.
void LoopbackProxy::delayConnectAnswers(std::chrono::milliseconds delay,
                                        std::function<void()> asked) {
    std::lock_guard lock(mutex_);
    connectDelay_ = delay;
    connectAsked_ = std::move(asked);
}

std::vector<LoopbackProxy::Request> LoopbackProxy::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t LoopbackProxy::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

void LoopbackProxy::run() noexcept {
    while (!stopping_) {
        // Polling first keeps a quiet listener from blocking the thread in accept, where it would
        // not see stopping_.
        if (sockets::pollOne(native(listenFd_), kPollMs) <= 0) {
            continue;
        }
        const sockets::Socket fd = ::accept(native(listenFd_), nullptr, nullptr);
        if (fd == sockets::kInvalid) {
            continue;
        }
        try {
            serveOne(static_cast<std::intptr_t>(fd));
        } catch (...) {
            // The client sees the connection close, which is the test's failure to report.
        }
        sockets::close(fd);
    }
}

// The client socket stays with run(), which closes it on return or exception; the origin's socket
// is closed here.
void LoopbackProxy::serveOne(std::intptr_t handle) {
    const sockets::Socket client = native(handle);
    std::string data;
    char buffer[16 * 1024];
    int idleMs = 0;
    std::size_t headEnd = std::string::npos;
    while (!stopping_ && headEnd == std::string::npos && idleMs < kIdleLimitMs) {
        if (sockets::pollOne(client, kPollMs) <= 0) {
            idleMs += kPollMs;
            continue;
        }
        const long n = sockets::recvSome(client, buffer, sizeof buffer);
        if (n <= 0) {
            return;
        }
        data.append(buffer, static_cast<std::size_t>(n));
        // Searches all the data again, since the blank line may be split between two reads.
        headEnd = data.find("\r\n\r\n");
    }
    if (headEnd == std::string::npos) {
        return;
    }

    Request request;
    std::string requestLine;
    std::size_t pos = 0;
    // headEnd is the CRLF that ends the last header line, so the bound is 2 further on. For "GET /
    // HTTP/1.1", CRLF, "Host: a" and a blank line, headEnd is 23; pos goes 0, 16, 25 and stops at
    // 25.
    while (pos < headEnd + 2) {
        const std::size_t end = data.find("\r\n", pos);
        const std::string line = data.substr(pos, end - pos);
        if (requestLine.empty()) {
            requestLine = line;
        } else {
            request.headerLines.push_back(line);
        }
        pos = end + 2;
    }
    const std::size_t firstSpace = requestLine.find(' ');
    const std::size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::string version =
        secondSpace == std::string::npos ? std::string() : requestLine.substr(secondSpace + 1);
    std::string expected;
    std::chrono::milliseconds connectDelay{0};
    std::function<void()> connectAsked;
    {
        // Copies the settings so that the callback, the delay and the network work below run
        // without the lock. The request is recorded before the credentials are checked, so one
        // answered with 407 counts too.
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        expected = expectedAuthorization_;
        connectDelay = connectDelay_;
        connectAsked = connectAsked_;
    }
    const std::string rest = data.substr(headEnd + 4);

    // An exact comparison, including the case of "Basic".
    if (!expected.empty() && request.header("Proxy-Authorization") != expected) {
        sendAll(client, reply("407 Proxy Authentication Required",
                              "Proxy-Authenticate: Basic realm=\"loopback proxy\"\r\n"));
        return;
    }

    if (request.method == "CONNECT") {
        if (connectAsked) {
            connectAsked();
        }
        const auto answerAt = std::chrono::steady_clock::now() + connectDelay;
        // Sleeps in short steps so that a long delay does not hold up the destructor.
        while (!stopping_ && std::chrono::steady_clock::now() < answerAt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
        if (stopping_) {
            return;
        }
        // Port 0 means a target that is not allowed, answered with 403; a loopback port that does
        // not accept the connection gives 502.
        const int port = loopbackPort(request.target);
        const sockets::Socket origin = port != 0 ? connectLoopback(port) : sockets::kInvalid;
        if (origin == sockets::kInvalid) {
            sendAll(client, reply(port != 0 ? "502 Bad Gateway" : "403 Forbidden"));
            return;
        }
        sendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n");
        // Bytes that arrived right behind the CONNECT head already belong to the tunnel and must
        // reach the origin before those relay() reads.
        sendAll(origin, rest);
        relay(client, origin);
        sockets::close(origin);
        return;
    }

    // Absolute form: http://host:port/path goes to the origin as /path.
    const std::string prefix = "http://";
    if (lowerCase(request.target.substr(0, prefix.size())) != prefix) {
        sendAll(client, reply("400 Bad Request"));
        return;
    }
    const std::size_t pathStart = request.target.find('/', prefix.size());
    const std::string authority = request.target.substr(
        prefix.size(),
        pathStart == std::string::npos ? std::string::npos : pathStart - prefix.size());
    const std::string path =
        pathStart == std::string::npos ? std::string("/") : request.target.substr(pathStart);
    const int port = loopbackPort(authority);
    const sockets::Socket origin = port != 0 ? connectLoopback(port) : sockets::kInvalid;
    if (origin == sockets::kInvalid) {
        sendAll(client, reply(port != 0 ? "502 Bad Gateway" : "403 Forbidden"));
        return;
    }
    std::string head = request.method + " " + path + " " + version + "\r\n";
    for (const std::string& line : request.headerLines) {
        // The first 6 characters decide, so Proxy-Authorization, among others, does not reach the
        // origin.
        if (lowerCase(line.substr(0, 6)) != "proxy-") {
            head += line + "\r\n";
        }
    }
    // rest holds the part of a body that came with the head; relay() carries what follows.
    sendAll(origin, head + "\r\n" + rest);
    relay(client, origin);
    sockets::close(origin);
}

}  // namespace tavrel::test
