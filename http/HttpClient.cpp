#include "HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>
#include <optional>

#include "ContentCodings.h"
#include "ControlEscape.h"
#include "CurlSupport.h"
#include "HttpClientImpl.h"
#include "NextSteps.h"
#include "StatusLine.h"
#include "UrlMasking.h"

namespace tavrel {

HttpError::HttpError(const std::string& what) : std::runtime_error(EscapeControls(what)) {}

using http::ParseTarget;
using http::Route;
using http::SetOption;
using http::Target;

namespace {

using http::EasyDeleter;
using http::SlistDeleter;

constexpr int kMaxRedirects = 16;

void EnsureCurlInitialized() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK) {
        throw HttpError(std::string("Could not initialize libcurl: ") + curl_easy_strerror(result));
    }
}

bool TlsAvailable() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info != nullptr && (info->features & CURL_VERSION_SSL) != 0;
}

bool IsFollowedRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::string& TrustedCaFileSeam() {
    static std::string path;
    return path;
}

size_t HttpClient::Impl::onHeader(char* data, size_t size, size_t count, void* self) {
    auto* impl = static_cast<Impl*>(self);
    const size_t n = size * count;
    const std::string_view line(data, n);
    try {
        // The code is the one the client parsed from a status line (already stored when it hands
        // the line over): a line it reads more leniently than a strict parse would must not turn
        // a 200 into a 0 here.
        long code = 0;
        curl_easy_getinfo(impl->activeHandle, CURLINFO_RESPONSE_CODE, &code);
        impl->answer.readLine(line, static_cast<int>(code));
        // Before the first byte of a final answer's body: one in a coding that cannot be decoded
        // would otherwise be judged and logged as the bytes it is.
        if (impl->answer.ended() && impl->answer.code() >= 200) {
            if (auto failure = http::UndecodableAnswer(impl->answer.codings())) {
                impl->headerFailure = std::move(*failure);
                return 0;
            }
        }
    } catch (...) {
        return 0;
    }
    return n;
}

size_t HttpClient::Impl::onBody(char* data, size_t size, size_t count, void* self) {
    auto* impl = static_cast<Impl*>(self);
    const size_t n = size * count;
    try {
        impl->sink->append(data, n);
    } catch (...) {
        return 0;  // aborts the transfer with CURLE_WRITE_ERROR
    }
    return n;
}

// Called often during a transfer: a cancellation abandons it at once, also inside one long call of
// curl's (a large body going out); PerformWithinLimits watches the waits in between.
int HttpClient::Impl::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const Impl*>(self)->cancelRequested() ? 1 : 0;
}

void HttpClient::Impl::noteSent(CURL* h, int hop, std::size_t bodySize) {
    long requestBytes = 0;
    curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &requestBytes);
    curl_off_t bodySent = 0;
    curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &bodySent);
    // curl counts the connection made only once a proxy's tunnel and the handshake are done:
    // bytes before that went to the proxy, not to the server.
    curl_off_t connectedAfter = 0;
    curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &connectedAfter);
    long code = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
    last.sent.bodySize = static_cast<std::int64_t>(bodySize);
    last.sent.bodySent = connectedAfter == 0 ? 0 : static_cast<std::int64_t>(bodySent);
    using Stage = SentSoFar::Stage;
    if (code >= 200) {
        last.sent.stage = Stage::Answered;
    } else if (requestBytes > 0 && connectedAfter != 0 &&
               last.sent.bodySent >= static_cast<std::int64_t>(bodySize)) {
        last.sent.stage = Stage::Whole;
    } else if (requestBytes > 0 && connectedAfter != 0) {
        last.sent.stage = Stage::Part;
    } else {
        last.sent.stage = Stage::Nothing;
    }
    // An earlier hop took the whole request and answered it with a redirect.
    if (hop > 0 && last.sent.stage < Stage::Whole) {
        last.sent.stage = Stage::Whole;
        last.sent.bodySent = last.sent.bodySize;
    }
}

void HttpClient::Impl::perform(const std::string& url, Method method, std::string_view body,
                               std::string& out) {
    last = {};
    last.sent.bodySize = static_cast<std::int64_t>(body.size());
    answer = AnswerHeaders();
    EnsureCurlInitialized();

    const Target first = ParseTarget(url, nullptr);
    Target current = first;

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) {
        throw HttpError("Could not create a curl handle");
    }
    std::unique_ptr<curl_slist, SlistDeleter> headerList(buildHeaderList(true));
    std::array<char, CURL_ERROR_SIZE> errorBuffer{};
    CURL* h = easy.get();
    configure(h, headerList.get(), errorBuffer.data());
    certificates.install(h);
    // curl's own words for a failure, any proxy credentials in them masked.
    const auto failureDetail = [&errorBuffer](CURLcode rc, const Route& route) {
        return http::WithoutProxySecrets(
            errorBuffer[0] != '\0' ? errorBuffer.data() : curl_easy_strerror(rc), route);
    };

    // Whatever part of an answer came stays in `out`, also when the request fails.
    AnswerBuffer buffer(out);
    sink = &buffer;
    activeHandle = h;

    for (int hop = 0;; ++hop) {
        if (current.scheme == "https" && !TlsAvailable()) {
            throw HttpError("Could not initialize OpenSSL library");
        }
        SetOption(h, CURLOPT_URL, current.url.c_str());
        // Credentials from the URL only go to the origin they were given for.
        const bool sendCredentials = first.user.has_value() && current.sameOrigin(first);
        SetOption(h, CURLOPT_USERNAME, sendCredentials ? first.user->c_str() : nullptr);
        SetOption(h, CURLOPT_PASSWORD,
                  sendCredentials ? first.password.value_or(std::string()).c_str() : nullptr);
        if (method == Method::Post) {
            // POSTFIELDS points at the caller's buffer: no copy, and a known size means a
            // Content-Length header (0 included) and never a chunked body.
            SetOption(h, CURLOPT_POST, 1L);
            SetOption(h, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
            SetOption(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        } else {
            SetOption(h, CURLOPT_HTTPGET, 1L);
        }

        // Every hop asks again: a redirect may lead where another proxy, or none, serves.
        const Route route = http::RouteFor(current);
        std::vector<std::string> unreachable;  // why each proxy tried before could not serve
        std::size_t used = 0;
        http::PerformResult result;
        for (;; ++used) {
            const std::string proxy = route.proxies.empty() ? std::string() : route.proxies[used];
            http::UseProxy(h, proxy);
            answer = AnswerHeaders();
            last.retryAfter.clear();
            certificates.clear();
            headerFailure.clear();
            buffer.clear();
            errorBuffer[0] = '\0';
            if (cancelRequested()) {
                throw RequestCancelled(last.sent, hop != 0 || used != 0);
            }
            result = http::PerformWithinLimits(h, limits, [this] { return cancelRequested(); });
            noteSent(h, hop, body.size());
            last.retryAfter = answer.retryAfter();
            if (result.code == CURLE_ABORTED_BY_CALLBACK && cancelRequested()) {
                // Not a byte of the request out yet on the first hop, or only the CONNECT to the
                // proxy: the server has nothing.
                throw RequestCancelled(last.sent, last.sent.stage != SentSoFar::Stage::Nothing);
            }
            if (result.connectTimedOut) {
                const std::string words = "Failed to connect to " + http::FirstHop(proxy, current) +
                                          " after " + std::to_string(limits.connect.count()) +
                                          " ms: " + curl_easy_strerror(result.code);
                std::snprintf(errorBuffer.data(), errorBuffer.size(), "%s", words.c_str());
            }
            if (result.code == CURLE_OK || used + 1 >= route.proxies.size() ||
                !(result.connectTimedOut || http::ProxyUnreachable(h, result.code))) {
                break;
            }
            unreachable.push_back(failureDetail(result.code, route));
        }
        // A proxy's name comes from the environment or the system's settings: shown escaped.
        last.route = EscapeControls(http::RouteNote(route, used, unreachable));
        const std::string& note = last.route;
        // A proxy that takes the plain http request itself may give an answer of its own.
        const bool proxyMayAnswer = !route.proxies.empty() && current.scheme == "http" &&
                                    http::SpeaksHttp(route.proxies[used]);
        last.answeredBy = proxyMayAnswer ? Party::ServerOrProxy : Party::Server;
        // The code the client read, 0 when it read none: an interim one's (1xx) when nothing
        // came after it, as it came.
        long code = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
        last.statusCode = code >= 100 ? static_cast<int>(code) : 0;
        last.statusText = last.statusCode != 0 ? answer.reason() : std::string();
        // Only a proxy asks for its own credentials.
        const Party party =
            proxyMayAnswer && last.statusCode == 407 ? Party::Proxy : last.answeredBy;
        if (last.statusCode == 407 && proxyMayAnswer) {
            // The proxy's answer, not the server's: the request went no further, whether or not
            // the proxy read the whole body before it closed.
            last.sent = {SentSoFar::Stage::Nothing, 0, static_cast<std::int64_t>(body.size())};
            last.answeredBy = Party::Proxy;
            throw HttpError("The proxy refused the request: " + std::to_string(last.statusCode) +
                            " " + last.statusText + note + "; " +
                            ProxyCredentialsNextStep(route.chosenBy));
        }
        if (result.code != CURLE_OK && !headerFailure.empty()) {
            throw HttpError(
                FailureAfterAnswer(party, last.statusCode, last.statusText, headerFailure) + note);
        }
        if (result.code != CURLE_OK) {
            const std::string detail = failureDetail(result.code, route);
            const std::string proxy = route.proxies.empty() ? std::string() : route.proxies[used];
            throw HttpError(
                failureText(h, result.code, detail, party, buffer.size()) + note +
                nextStep(h, result.code, detail, current, route, proxy, result.connectTimedOut));
        }
        if (last.statusCode != 0 && !answer.ended()) {
            // curl takes an answer that ends inside its headers for a whole one without a body.
            throw HttpError(FailureAfterAnswer(party, last.statusCode, last.statusText,
                                               "the answer stopped in its headers: the "
                                               "connection closed before their end") +
                            note);
        }

        if (!followRedirects || !IsFollowedRedirect(last.statusCode) || answer.location().empty()) {
            // A redirect status without a target is the final answer.
            finishAnswer(buffer);
            return;
        }
        if (answer.otherLocation()) {
            // Browsers refuse such an answer too: a header slipped in after the server's own
            // would otherwise choose where the request goes.
            throw HttpError(FailureAfterAnswer(party, last.statusCode, last.statusText,
                                               "two redirect targets, '" +
                                                   MaskUrlUserInfo(answer.location()) + "' and '" +
                                                   MaskUrlUserInfo(*answer.otherLocation()) +
                                                   "': neither is followed") +
                            note);
        }
        if (hop + 1 > kMaxRedirects) {
            throw HttpError("Maximum allowed redirects reached : " + std::to_string(kMaxRedirects));
        }
        current = ParseTarget(answer.location(), &current.url);
        if (last.statusCode == 303 && method == Method::Post) {
            // A GET has no body, so nothing may describe one (RFC 9110, 15.4.4).
            method = Method::Get;
            std::unique_ptr<curl_slist, SlistDeleter> withoutBody(buildHeaderList(false));
            SetOption(h, CURLOPT_HTTPHEADER, withoutBody.get());
            headerList = std::move(withoutBody);
        }
    }
}

void HttpClient::Impl::finishAnswer(AnswerBuffer& buffer) {
    const std::size_t size = buffer.size();
    try {
        buffer.finish();
    } catch (const std::bad_alloc&) {
        throw HttpError(FailureAfterAnswer(
            last.answeredBy, last.statusCode, last.statusText,
            "the answer is too large to be kept in memory (" + std::to_string(size) + " bytes)"));
    }
}

HttpClient::HttpClient() : impl_(std::make_unique<Impl>()) {}
HttpClient::~HttpClient() = default;
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;

void HttpClient::setFollowRedirects(bool on) {
    impl_->followRedirects = on;
}

void HttpClient::addHeader(std::string name, std::string value) {
    auto bad = [](char c) { return c == '\r' || c == '\n' || c == '\0'; };
    if (name.empty() || std::any_of(name.begin(), name.end(), bad) ||
        name.find(':') != std::string::npos || std::any_of(value.begin(), value.end(), bad)) {
        throw HttpError("Invalid header: " + name);
    }
    impl_->headers.emplace_back(std::move(name), std::move(value));
}

std::string HttpClient::get(const std::string& url, const std::vector<int>& allowedStatuses) {
    std::string body;
    impl_->perform(url, Impl::Method::Get, {}, body);
    if (std::find(allowedStatuses.begin(), allowedStatuses.end(), impl_->last.statusCode) ==
        allowedStatuses.end()) {
        char message[64];
        std::snprintf(message, sizeof message, "Unexpected response status code: %d",
                      impl_->last.statusCode);
        // A proxy answers for a server it could not reach (502, 504): the reader must see
        // whose answer it may be.
        throw HttpError(message + StatusDetails(impl_->last.statusText, impl_->last.route,
                                                impl_->last.answeredBy, body,
                                                impl_->last.retryAfter));
    }
    return body;
}

void HttpClient::post(const std::string& url, std::string_view body, std::string& response) {
    impl_->perform(url, Impl::Method::Post, body, response);
}

const HttpAnswer& HttpClient::answer() const {
    return impl_->last;
}

void HttpClient::setCancelWhen(std::function<bool()> cancelled) {
    impl_->cancelled = std::move(cancelled);
}

std::vector<std::string> HttpClient::decodableCodings() {
    return http::DecodableCodings();
}

void HttpClient::setConnectLimitsForTesting(std::chrono::milliseconds connect,
                                            std::chrono::milliseconds handshake) {
    impl_->limits = {connect, handshake};
}

void HttpClient::setTrustedCaFileForTesting(std::string path) {
    impl_->caFile = std::move(path);
}

namespace seams {

void SetTrustedCaFile(std::string path) {
    TrustedCaFileSeam() = std::move(path);
}

}  // namespace seams

}  // namespace tavrel