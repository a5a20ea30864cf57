/*
 * Answers connections on a background thread with whatever the current handler makes of the raw
 * request bytes, and keeps those requests for the test. run() takes one connection at a time and
 * serveOne() reads, answers and records it. An exception becomes a text in errors_, which the
 * destructor reports as a test failure. The handler, the requests and the errors are shared
 * between the threads under mutex_, and arrived_ wakes a test that waits for a request.
 */
#include "RawServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <stdexcept>
#include <utility>

#include "Sockets.h"

namespace tavrel::test {

namespace {

constexpr int kPollMs = 20;
constexpr int kIdleLimitMs = 5000;

std::size_t contentLength(const std::string& head) {
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The leading CRLF ties the match to the start of a line, so "X-Content-Length:" is not taken.
    // The searched text is 17 characters long, hence the 17 below.
    const auto pos = lower.find("\r\ncontent-length:");
    if (pos == std::string::npos) {
        return 0;
    }
    // Skips blanks before the number and throws when there is none; run() records that as the
    // connection's error.
    return static_cast<std::size_t>(std::stoull(lower.substr(pos + 17)));
}

sockets::Socket native(std::intptr_t fd) {
    return static_cast<sockets::Socket>(fd);
}

}  // namespace

RawServer::RawServer(std::string reply) {
    // The handler is in place before the thread starts, so the first connection already gets this
    // reply.
    setReply(std::move(reply));
    listenFd_ = static_cast<std::intptr_t>(
        sockets::BindLoopback(true, port_, "raw test server could not listen on 127.0.0.1"));
    thread_ = std::thread([this] { run(); });
}

RawServer::~RawServer() {
    stopping_ = true;
    // After the join no more errors can be added, so the list read below is complete.
    thread_.join();
    sockets::close(native(listenFd_));
    // Reported here, on the test's own thread, so the test that owns the server fails.
    for (const std::string& error : takeErrors()) {
        ADD_FAILURE() << "raw test server on port " << port_ << ": " << error;
    }
    if (errorLost_) {
        ADD_FAILURE() << "raw test server on port " << port_
                      << ": a connection failed and its error could not be recorded";
    }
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

// Holds for all later replies, as serveOne() only reads the flag.
void RawServer::resetAfterReply() {
    reset_ = true;
}

std::vector<std::string> RawServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t RawServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

std::vector<std::string> RawServer::takeErrors() {
    std::lock_guard lock(mutex_);
    // Empties the list, so a test that expects an error can take it here and keep the destructor
    // from reporting it.
    return std::exchange(errors_, {});
}

// Counts all requests recorded so far, not just new ones; false means the timeout passed first.
bool RawServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

// statusLine is sent as given, so it must include the HTTP version. The header lines come without
// CRLF, and Content-Length is added here.
std::string RawServer::reply(const std::string& statusLine, const std::string& body,
                             const std::vector<std::string>& headerLines) {
    std::string out = statusLine + "\r\n";
    for (const auto& line : headerLines) {
        out += line + "\r\n";
    }
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    return out + body;
}

// An exception that left this thread would end the whole test program: each connection's is
// caught and recorded instead, and the connection closed without a reply.
void RawServer::run() noexcept {
    int connection = 0;
    while (!stopping_) {
        if (sockets::pollOne(native(listenFd_), kPollMs) <= 0) {
            continue;
        }
        const sockets::Socket fd = ::accept(native(listenFd_), nullptr, nullptr);
        if (fd == sockets::kInvalid) {
            continue;
        }
        ++connection;
        try {
            serveOne(static_cast<std::intptr_t>(fd));
        } catch (const std::exception& error) {
            recordError(connection, error.what());
        } catch (...) {
            recordError(connection, "unknown exception");
        }
        sockets::close(fd);
    }
}

void RawServer::recordError(int connection, const char* what) noexcept {
    try {
        // Built before locking, so the lock covers only the push.
        std::string error = "connection " + std::to_string(connection) + ": " + what;
        std::lock_guard lock(mutex_);
        errors_.push_back(std::move(error));
    } catch (...) {
        // Out of memory, most likely: the failure itself still reaches the test.
        errorLost_ = true;
    }
}

void RawServer::serveOne(std::intptr_t handle) {
    const sockets::Socket fd = native(handle);
    std::string data;
    std::size_t needed = std::string::npos;  // total bytes once the head is complete
    char buffer[64 * 1024];
    int idleMs = 0;
    while (!stopping_ && (needed == std::string::npos || data.size() < needed)) {
        const int ready = sockets::pollOne(fd, kPollMs);
        if (ready <= 0) {
            idleMs += kPollMs;
            // Stops waiting for a silent client. What has arrived by then, even nothing, still
            // goes to the handler and is recorded.
            if (idleMs > kIdleLimitMs) {
                break;
            }
            continue;
        }
        idleMs = 0;
        const long n = sockets::recvSome(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        data.append(buffer, static_cast<std::size_t>(n));
        if (needed == std::string::npos) {
            const auto end = data.find("\r\n\r\n");
            if (end != std::string::npos) {
                // The head is passed with its last CRLF but without the blank line. With end at 40
                // and a Content-Length of 5, needed is 40 + 4 + 5 = 49.
                needed = end + 4 + contentLength(data.substr(0, end + 2));
            }
        }
    }

    Handler handler;
    {
        std::lock_guard lock(mutex_);
        // Works on a copy, so the handler runs without the lock and may call the server's own
        // methods.
        handler = handler_;
    }
    const std::string answer = handler ? handler(data) : std::string();
    {
        std::lock_guard lock(mutex_);
        // Recorded only after the handler has returned, as data is moved away here. A waiting test
        // therefore wakes when the answer is made but perhaps not yet sent, and a request whose
        // handler throws is not recorded.
        requests_.push_back(std::move(data));
    }
    arrived_.notify_all();

    std::size_t sent = 0;
    while (sent < answer.size()) {
        const long n = sockets::sendSome(fd, answer.data() + sent, answer.size() - sent);
        if (n <= 0) {
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    if (reset_) {
        // Gives the client time to read the reply, since a reset can discard bytes it has not read
        // yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // No lingering: the close sends a reset.
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
                     sizeof abort);
        // The close that sends the reset is the one in run().
        return;
    }
    ::shutdown(fd, sockets::kShutWrite);
    // Drain what the client may still send so the close does not turn into a reset that
    // could cut off the reply before the client read it.
    for (int i = 0; i < 10; ++i) {
        // Ends at the first quiet 20 ms, at the client's close, or after ten reads, so a client
        // that keeps sending cannot hold the thread.
        if (sockets::pollOne(fd, kPollMs) <= 0 ||
            sockets::recvSome(fd, buffer, sizeof buffer) <= 0) {
            break;
        }
    }
}

// The request line comes first in the result. The empty line that ends the head makes end equal
// pos and stops the loop, so the body is left out.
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
