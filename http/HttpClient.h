#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "HttpAnswer.h"

namespace tavrel {

// Every failure of a request: connection, TLS, protocol, unexpected status. Its words carry
// pieces of the server's (a reason phrase, a redirect target, curl's words quoting them): their
// control bytes are escaped (ControlEscape.h), so no failure can move a terminal's cursor or
// start a line of its own in a log.
class HttpError : public std::runtime_error {
  public:
    explicit HttpError(const std::string& what);
};

// A request given up because the client's cancel predicate said so, with how far it got.
// `begun`: it had gone past its very start (a byte of it out, or another hop or another proxy
// tried), so the caller cannot say it ended before anything happened.
class RequestCancelled : public std::exception {
  public:
    RequestCancelled(SentSoFar sent, bool begun) : sent_(sent), begun_(begun) {}
    const SentSoFar& sent() const { return sent_; }
    bool begun() const { return begun_; }
    const char* what() const noexcept override { return "the request was cancelled"; }

  private:
    SentSoFar sent_;
    bool begun_;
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

    // Off by default: a 3xx answer is then the final answer. An answer that names two different
    // targets is never followed: it fails.
    void setFollowRedirects(bool on);
    // Sent with every request of this client, redirected ones included.
    void addHeader(std::string name, std::string value);

    // GET the URL and return the body, decoded from any content coding. A final status outside
    // allowedStatuses raises "Unexpected response status code: %d".
    std::string get(const std::string& url, const std::vector<int>& allowedStatuses = {200});

    // POST the body (not copied: it must outlive the call) and append the response body to
    // response. Every final status is accepted. A 303 turns the request into a GET without a
    // body, and the added headers then go without those about the body (Content-*).
    void post(const std::string& url, std::string_view body, std::string& response);

    // The request is given up as soon as this says so (RequestCancelled); checked where the
    // request waits or sends. Unset: never.
    void setCancelWhen(std::function<bool()> cancelled);

    // What the last request came to, also after an error or a cancellation.
    const HttpAnswer& answer() const;

    // Test seam only: trust the certificates of this CA file instead of the system store.
    void setTrustedCaFileForTesting(std::string path);
    // Test seam only: other limits for the TCP connection to the first hop (3 s) and for the
    // proxy's CONNECT answer and the TLS handshake after it (30 s).
    void setConnectLimitsForTesting(std::chrono::milliseconds connect,
                                    std::chrono::milliseconds handshake);

    // The TLS options every request sets on this platform, by libcurl's names without the
    // CURLSSLOPT_ prefix; systemStore: no test CA file is set.
    static std::vector<std::string> tlsOptionNames(bool systemStore);

    // The content codings this build decodes ("identity", "gzip", "br", ...): an answer in any
    // other fails with the coding's name.
    static std::vector<std::string> decodableCodings();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

namespace seams {
// Every client made from now on trusts the certificates of this CA file instead of the system
// store (the program run by tests against a server of their own); empty: the system store.
void SetTrustedCaFile(std::string path);
}  // namespace seams

}  // namespace tavrel
