#pragma once

// The benchmark's receiver: an HTTP/1.1 endpoint on 127.0.0.1 that reads every byte of a
// request's body before it answers 200, as a server that stores what it gets must. A receiver
// that answers on the headers alone (as a bare "return 200" does) lets a client stop sending
// early, and its figures then measure nothing. It counts what it got, so a contender that sent
// less is caught.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace bench {

struct Received {
    std::string method;
    std::uint64_t bodyBytes = 0;
    // For multipart/form-data: the bytes of the one part's content, between its headers and the
    // closing boundary; otherwise equal to bodyBytes.
    std::uint64_t contentBytes = 0;
    std::string problem;  // empty when the request was read whole and answered
};

class BenchReceiver {
  public:
    BenchReceiver();
    ~BenchReceiver();
    BenchReceiver(const BenchReceiver&) = delete;
    BenchReceiver& operator=(const BenchReceiver&) = delete;

    std::string url(const std::string& path) const;
    // How many requests were served so far, and the last one.
    std::size_t count() const;
    std::optional<Received> last() const;

  private:
    void run();
    void serve(int fd);
    void record(Received received);

    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::size_t count_ = 0;
    std::optional<Received> last_;
};

}  // namespace bench
