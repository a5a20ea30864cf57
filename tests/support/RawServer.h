#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrel::test {

// A byte-exact HTTP peer on 127.0.0.1 and an ephemeral port. For each connection it reads
// one request (up to the blank line, then Content-Length body bytes), keeps the exact bytes,
// writes the scripted reply bytes and closes. Connections are served one after the other.
//
// A connection the server cannot serve (a malformed request, a handler that throws) is closed
// without a reply and its error recorded; the server goes on with the next one. The destructor
// fails the running test with every error not taken with takeErrors(), so a test can never pass
// on a client error that was really the server's own fault.
class RawServer {
  public:
    // Gets the captured request bytes, returns the bytes to send back.
    using Handler = std::function<std::string(const std::string& request)>;

    explicit RawServer(std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path = "/", const std::string& host = "127.0.0.1") const;

    void setReply(std::string reply);
    void setHandler(Handler handler);
    // From now on the reply is followed by a reset (after a pause, so that the client reads the
    // reply first) instead of an orderly close.
    void resetAfterReply();

    // Exact bytes of every request read so far, one entry per connection.
    std::vector<std::string> requests() const;
    std::size_t requestCount() const;
    bool waitForRequests(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    // Why connections could not be served, oldest first; they are no longer reported.
    std::vector<std::string> takeErrors();

    // Builds a reply with a status line, the given header lines and a Content-Length body.
    static std::string reply(const std::string& statusLine, const std::string& body = {},
                             const std::vector<std::string>& headerLines = {});

  private:
    void run() noexcept;
    void serveOne(std::intptr_t handle);
    void recordError(int connection, const char* what) noexcept;

    // A socket descriptor or Winsock SOCKET; -1 is invalid on both.
    std::intptr_t listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> reset_{false};
    std::thread thread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    Handler handler_;
    std::vector<std::string> requests_;
    std::vector<std::string> errors_;
    std::atomic<bool> errorLost_{false};
};

// Splits a raw request into its header lines (request line first, without CRLF), stopping
// at the blank line.
std::vector<std::string> headerLines(const std::string& rawRequest);

}  // namespace tavrel::test
