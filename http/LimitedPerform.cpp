#include "LimitedPerform.h"

#include <algorithm>
#include <memory>
#include <string>

#include "CurlSupport.h"

namespace tavrel::http {

namespace {

// How often a stop is looked for while curl waits.
constexpr std::chrono::milliseconds kStopCheck{100};

struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};

// The handle leaves the multi handle on every path, so that it can be performed again.
class Attached {
  public:
    Attached(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
        if (const CURLMcode rc = curl_multi_add_handle(multi, easy); rc != CURLM_OK) {
            throw HttpError(std::string("Could not start the request: ") + curl_multi_strerror(rc));
        }
    }
    ~Attached() { curl_multi_remove_handle(multi_, easy_); }
    Attached(const Attached&) = delete;
    Attached& operator=(const Attached&) = delete;

  private:
    CURLM* multi_;
    CURL* easy_;
};

}  // namespace

PerformResult PerformWithinLimits(CURL* h, const ConnectLimits& limits,
                                  const std::function<bool()>& stopped) {
    // curl's own limit runs until the handshake is done; the connection's is checked below.
    SetOption(h, CURLOPT_CONNECTTIMEOUT_MS,
              static_cast<long>((limits.connect + limits.handshake).count()));
    const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi) {
        throw HttpError("Could not create a curl handle");
    }
    const Attached attached(multi.get(), h);
    const auto start = std::chrono::steady_clock::now();
    PerformResult result;
    for (;;) {
        int running = 0;
        if (const CURLMcode rc = curl_multi_perform(multi.get(), &running); rc != CURLM_OK) {
            throw HttpError(std::string("The request failed: ") + curl_multi_strerror(rc));
        }
        if (running == 0) {
            break;
        }
        if (stopped()) {
            result.code = CURLE_ABORTED_BY_CALLBACK;
            return result;
        }
        std::chrono::milliseconds wait = kStopCheck;
        // curl counts a connection once the TCP connection to the first hop is made, before any
        // CONNECT or handshake on it.
        long connections = 0;
        curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &connections);
        if (connections == 0) {
            const auto left =
                limits.connect - std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start);
            if (left <= std::chrono::milliseconds::zero()) {
                result.code = CURLE_OPERATION_TIMEDOUT;
                result.connectTimedOut = true;
                return result;
            }
            wait = std::min(wait, left);
        }
        if (const CURLMcode rc =
                curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(wait.count()), nullptr);
            rc != CURLM_OK) {
            throw HttpError(std::string("The request failed: ") + curl_multi_strerror(rc));
        }
    }
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == h) {
            result.code = message->data.result;
        }
    }
    return result;
}

}  // namespace tavrel::http
