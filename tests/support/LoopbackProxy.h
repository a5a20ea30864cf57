#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrel::test {

// An HTTP proxy on 127.0.0.1 and an ephemeral port that records every request head it is sent.
// A request in absolute form ("GET http://127.0.0.1:PORT/path HTTP/1.1") goes on to that
// loopback origin in origin form, without the Proxy-* headers; a CONNECT to a loopback port
// becomes a tunnel (to the TLS test server, say). Any other target gets 403: the proxy never
// reaches beyond the loopback interface. With credentials required, a request without the
// matching Basic Proxy-Authorization gets 407. Connections are served one after the other.
class LoopbackProxy {
  public:
    struct Request {
        std::string method;
        std::string target;                    // as sent: absolute URL, or host:port for CONNECT
        std::vector<std::string> headerLines;  // without the request line
        // Value of the first header of that name (any case), "" when there is none.
        std::string header(const std::string& name) const;
        bool hasHeader(const std::string& name) const;
    };

    LoopbackProxy();
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT", with "userInfo@" before the host when given.
    std::string url(const std::string& userInfo = {}) const;

    // From now on every request must carry these credentials as Basic, else it gets 407.
    void requireBasicCredentials(const std::string& user, const std::string& password);

    // From now on a CONNECT is answered only after `delay`, as an inspecting proxy answers once
    // it has reached the server itself; `asked` runs as soon as one arrives.
    void delayConnectAnswers(std::chrono::milliseconds delay, std::function<void()> asked = {});

    std::vector<Request> requests() const;
    std::size_t requestCount() const;

  private:
    void run() noexcept;
    void serveOne(std::intptr_t client);

    std::intptr_t listenFd_ = -1;  // socket descriptor or Winsock SOCKET
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;

    mutable std::mutex mutex_;
    std::string expectedAuthorization_;
    std::chrono::milliseconds connectDelay_{0};
    std::function<void()> connectAsked_;
    std::vector<Request> requests_;
};

}  // namespace tavrel::test
