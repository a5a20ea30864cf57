#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "TransferOutcome.h"

namespace tavrel {

// Every failure of a request: connection, TLS, protocol, unexpected status.
class HttpError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One HTTP/1.1 request over http or https. One object serves one request;
// the status of the final response stays readable after the request, also after an error.
// libcurl stays behind this class: nothing above it includes curl's header.
class HttpClient {
  public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;

    // Off by default: a 3xx answer is then the final answer.
    void setFollowRedirects(bool on);
    // Sent with every request of this client, redirected ones included.
    void addHeader(std::string name, std::string value);

    // GET the URL and return the body. A final status outside allowedStatuses raises
    // "Unexpected response status code: %d".
    std::string get(const std::string& url, const std::vector<int>& allowedStatuses = {200});

    // POST the body (not copied: it must outlive the call) and append the response body to
    // response. Every final status is accepted.
    void post(const std::string& url, std::string_view body, std::string& response);

    // Besides a stop request (StopRequest.h), the request is abandoned as soon as this says so:
    // the run's own end, when the window that started it closes. Checked where a stop is.
    void setAbandonWhen(std::function<bool()> abandoned);

    // How far the last request had gone, also after an error or a stop.
    SentSoFar sentSoFar() const;

    // Status code of the final response, 0 when none was read.
    int statusCode() const;
    // Reason phrase of the final response's status line.
    const std::string& statusText() const;
    // " (through the proxy http://proxy:3128, set by https_proxy)" when the final request went
    // through a proxy, with what chose it; empty when it went directly.
    const std::string& routeNote() const;
    // "the server", or "the server or the proxy" when the final request went as plain http
    // through a proxy, which may have given the answer itself.
    const std::string& answeredBy() const;

    // Test seam only: trust the certificates of this CA file instead of the system store.
    void setTrustedCaFileForTesting(std::string path);
    // Test seam only: other limits for the TCP connection to the first hop (3 s) and for the
    // proxy's CONNECT answer and the TLS handshake after it (30 s).
    void setConnectLimitsForTesting(std::chrono::milliseconds connect,
                                    std::chrono::milliseconds handshake);

    // The TLS options every request sets on this platform, by libcurl's names without the
    // CURLSSLOPT_ prefix; systemStore: no test CA file is set.
    static std::vector<std::string> tlsOptionNames(bool systemStore);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavrel
