#pragma once

// The state of one client's request, shared by the files that make it: the request itself
// (HttpClient.cpp), the handle's options (HttpClientSetup.cpp) and a failure's words
// (HttpClientFailure.cpp). Private to this folder.

#include <curl/curl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "AnswerBuffer.h"
#include "AnswerHeaders.h"
#include "AsciiCase.h"
#include "HopTarget.h"
#include "HttpClient.h"
#include "LimitedPerform.h"
#include "ProxyRoute.h"
#include "TlsWatch.h"

namespace tavrel {

// The CA file every new client trusts instead of the system store; empty: the system store.
std::string& TrustedCaFileSeam();

struct HttpClient::Impl {
    bool followRedirects = false;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string caFile = TrustedCaFileSeam();

    http::ConnectLimits limits;
    std::function<bool()> cancelled;

    // The final answer's status line, which way the final hop went (for a status refused after
    // the answer, see get()), who may have given it and how far the request had gone.
    HttpAnswer last;
    // The certificate a handshake could not verify, where the TLS library says which.
    http::CertificateWatch certificates;

    // Per-hop parse state, fed by the header callback.
    CURL* activeHandle = nullptr;  // the handle the callback asks for the code it has just read
    AnswerHeaders answer;          // the headers of the answer being read
    // Why the header callback ended the transfer: a coding this build cannot decode.
    std::string headerFailure;

    AnswerBuffer* sink = nullptr;

    enum class Method { Get, Post };
    void perform(const std::string& url, Method method, std::string_view body, std::string& out);

    bool hasUserHeader(std::string_view name) const {
        return std::any_of(headers.begin(), headers.end(),
                           [&](const auto& h) { return AsciiEqualIgnoringCase(h.first, name); });
    }
    // contentHeaders: the added headers about a body (Content-*) go too.
    curl_slist* buildHeaderList(bool contentHeaders) const;
    // The answer whole in the caller's string, or a failure that says it does not fit.
    void finishAnswer(AnswerBuffer& buffer);
    void configure(CURL* h, curl_slist* headerList, char* errorBuffer);
    std::string failureText(CURL* h, CURLcode rc, const std::string& detail, Party party,
                            std::size_t bodyBytes) const;
    // What the failure means and what to do about it, after curl's words and the route's.
    std::string nextStep(CURL* h, CURLcode rc, const std::string& detail,
                         const http::Target& target, const http::Route& route,
                         const std::string& proxy, bool connectTimedOut) const;

    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    bool cancelRequested() const { return cancelled && cancelled(); }
    // What the request on h had sent of itself, a redirect before it counted whole.
    void noteSent(CURL* h, int hop, std::size_t bodySize);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
};

}  // namespace tavrel
