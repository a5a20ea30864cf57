#include "HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <mutex>
#include <optional>

#include "AnswerBuffer.h"
#include "AnswerHeaders.h"
#include "AnswerRules.h"
#include "AsciiCase.h"
#include "ContentCodings.h"
#include "ControlEscape.h"
#include "CurlSupport.h"
#include "HopTarget.h"
#include "LimitedPerform.h"
#include "NextSteps.h"
#include "ProxyRoute.h"
#include "StopRequest.h"
#include "TlsOptions.h"
#include "TlsWatch.h"
#include "UrlMasking.h"

namespace tavrel {

HttpError::HttpError(const std::string& what) : std::runtime_error(EscapeControls(what)) {}

using http::parseTarget;
using http::Route;
using http::setopt;
using http::Target;

namespace {

using http::EasyDeleter;
using http::SlistDeleter;

constexpr int kMaxRedirects = 16;
constexpr long kUploadBufferBytes = 1024 * 1024;

void ensureCurlInitialized() {
    static std::once_flag once;
    static CURLcode result = CURLE_OK;
    std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (result != CURLE_OK) {
        throw HttpError(std::string("Could not initialize libcurl: ") + curl_easy_strerror(result));
    }
}

bool tlsAvailable() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info != nullptr && (info->features & CURL_VERSION_SSL) != 0;
}

std::string& TrustedCaFileSeam() {
    static std::string path;
    return path;
}

bool isFollowedRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

struct HttpClient::Impl {
    bool followRedirects = false;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string caFile = TrustedCaFileSeam();

    http::ConnectLimits limits;
    std::function<bool()> abandoned;
    SentSoFar sent;

    int statusCode = 0;
    std::string statusText;
    // Which way the final hop went, for a status refused after the answer (see get()).
    std::string finalRouteNote;
    // Who may have given the final answer: the server, or through a proxy that takes plain
    // http requests itself, the server or that proxy.
    std::string answeredBy = "the server";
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
    std::string failureText(CURL* h, CURLcode rc, const std::string& detail,
                            const std::string& party, std::size_t bodyBytes) const;
    // What the failure means and what to do about it, after curl's words and the route's.
    std::string nextStep(CURL* h, CURLcode rc, const std::string& detail, const Target& target,
                         const Route& route, const std::string& proxy, bool connectTimedOut) const;

    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    bool stopOrAbandon() const { return StopRequested() || (abandoned && abandoned()); }
    StopError stopError(StopPhase phase) const {
        return StopRequested() ? MakeStopError(phase) : MakeStopError(phase, "the window's close");
    }
    // What the request on h had sent of itself, a redirect before it counted whole.
    void noteSent(CURL* h, int hop, std::size_t bodySize);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
};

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

// Called often during a transfer: a stop abandons it at once, also inside one long call of
// curl's (a large body going out); performWithinLimits watches the waits in between.
int HttpClient::Impl::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const Impl*>(self)->stopOrAbandon() ? 1 : 0;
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
    sent.bodySize = static_cast<std::int64_t>(bodySize);
    sent.bodySent = connectedAfter == 0 ? 0 : static_cast<std::int64_t>(bodySent);
    using Stage = SentSoFar::Stage;
    if (code >= 200) {
        sent.stage = Stage::Answered;
    } else if (requestBytes > 0 && connectedAfter != 0 &&
               sent.bodySent >= static_cast<std::int64_t>(bodySize)) {
        sent.stage = Stage::Whole;
    } else if (requestBytes > 0 && connectedAfter != 0) {
        sent.stage = Stage::Part;
    } else {
        sent.stage = Stage::Nothing;
    }
    // An earlier hop took the whole request and answered it with a redirect.
    if (hop > 0 && sent.stage < Stage::Whole) {
        sent.stage = Stage::Whole;
        sent.bodySent = sent.bodySize;
    }
}

curl_slist* HttpClient::Impl::buildHeaderList(bool contentHeaders) const {
    std::unique_ptr<curl_slist, SlistDeleter> list;
    auto append = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(list.get(), line.c_str());
        if (next == nullptr) {
            throw HttpError("Out of memory");
        }
        (void)list.release();
        list.reset(next);
    };
    for (const auto& [name, value] : headers) {
        if (!contentHeaders && AsciiStartsWithIgnoringCase(name, "Content-")) {
            continue;
        }
        // "Name;" is curl's way to send a header with an empty value; "Name:" would drop it.
        append(value.empty() ? name + ";" : name + ": " + value);
    }
    if (!hasUserHeader("Connection")) {
        append("Connection: close");
    }
    // curl adds these on its own; an empty value removes them from the request. It decodes the
    // answer's content codings all the same (configure), as it does for an answer to a request
    // that named none, which allows any.
    for (const char* name : {"Accept", "Expect", "Content-Type", "Accept-Encoding"}) {
        if (!hasUserHeader(name)) {
            append(std::string(name) + ":");
        }
    }
    return list.release();
}

void HttpClient::Impl::configure(CURL* h, curl_slist* headerList, char* errorBuffer) {
    setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    setopt(h, CURLOPT_NOSIGNAL, 1L);
    setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
#if LIBCURL_VERSION_NUM >= 0x075500
    setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    setopt(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    setopt(h, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    // Redirects are followed by perform() itself, so that only the listed statuses hop and
    // every target is checked before anything is sent to it.
    setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // The connection's limits are performWithinLimits'; the answer has none.
    setopt(h, CURLOPT_TIMEOUT_MS, 0L);
    // Large bodies go out in fewer, bigger writes.
    setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
    setopt(h, CURLOPT_FORBID_REUSE, 1L);
    setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    // Each hop sets its own proxy (useProxy); .netrc never counts.
    setopt(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    // The caller's headers go to the server only, never in a CONNECT to the proxy; the proxy's
    // answer to a CONNECT is no answer of the server's.
    setopt(h, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
    setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // In-memory cookie engine: cookies set by a redirect response go to the next hop.
    setopt(h, CURLOPT_COOKIEFILE, "");
    setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    // Every coding this build knows is decoded, so that "Erreur" is looked for in the answer's
    // text and the logs get that text; the header curl would send for it is removed.
    setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    setopt(h, CURLOPT_HTTPHEADER, headerList);

    setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const long bits = http::tlsOptionBits(caFile.empty()); bits != 0) {
        setopt(h, CURLOPT_SSL_OPTIONS, bits);
    }
    if (!caFile.empty()) {
        setopt(h, CURLOPT_CAINFO, caFile.c_str());
        // Backends without CA folders (Schannel) refuse the option even to clear it.
        if (const CURLcode rc =
                curl_easy_setopt(h, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
            rc != CURLE_OK && rc != CURLE_NOT_BUILT_IN) {
            throw HttpError(std::string("Could not configure the request: ") +
                            curl_easy_strerror(rc));
        }
    }

    setopt(h, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    setopt(h, CURLOPT_HEADERDATA, this);
    setopt(h, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    setopt(h, CURLOPT_WRITEDATA, this);
    setopt(h, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
    setopt(h, CURLOPT_XFERINFODATA, this);
    setopt(h, CURLOPT_NOPROGRESS, 0L);
}

// The words of a failed request: curl's, with who had answered and where the answer stopped
// when a status line had come, so that nobody takes a request the server saw for one it never
// did, nor a proxy's answer for the server's.
std::string HttpClient::Impl::failureText(CURL* h, CURLcode rc, const std::string& detail,
                                          const std::string& party, std::size_t bodyBytes) const {
    if (statusCode != 0) {
        std::string where;
        if (statusCode < 200) {
            where = "no final answer came after it";
        } else if (answer.ended()) {
            where = "the answer stopped in its body, after " + std::to_string(bodyBytes) +
                    (bodyBytes == 1 ? " byte" : " bytes");
        } else {
            where = "the answer stopped in its headers";
        }
        return FailureAfterAnswer(party, statusCode, statusText, detail + " (" + where + ")");
    }
    long connectCode = 0;
    curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (connectCode >= 300) {
        return "The proxy refused the request: " + std::to_string(connectCode) + " (" + detail +
               ")";
    }
    if (rc == CURLE_GOT_NOTHING) {
        return detail + " (the connection closed before a whole status line came)";
    }
    return detail;
}

std::string HttpClient::Impl::nextStep(CURL* h, CURLcode rc, const std::string& detail,
                                       const Target& target, const Route& route,
                                       const std::string& proxy, bool connectTimedOut) const {
    if (statusCode != 0) {
        return {};
    }
    long connectCode = 0;
    curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (connectCode == 407) {
        return "; " + ProxyCredentialsNextStep(route.chosenBy);
    }
    if (!proxy.empty() && detail.find("Unsupported proxy") != std::string::npos) {
        return "; " + UnusableProxyNextStep(route.chosenBy);
    }
    if (!proxy.empty() && (connectTimedOut || http::proxyUnreachable(h, rc))) {
        return "; " + UnreachableProxyNextStep(route.chosenBy);
    }
    if (rc == CURLE_SSL_CONNECT_ERROR && target.scheme == "https" &&
        detail.find("wrong version number") != std::string::npos) {
        // OpenSSL read a plain HTTP answer to its hello as a record of a TLS version it
        // does not know.
        return "; " + PlainHttpPortNextStep(target.host, target.port);
    }
    if (rc == CURLE_PEER_FAILED_VERIFICATION) {
        if (certificates.problem()) {
            return "; " + CertificateNextStep(*certificates.problem(), target.host,
                                              http::trustStoreOf(h, caFile));
        }
        if (detail.find("subject name") != std::string::npos ||
            detail.find("does not match") != std::string::npos) {
            return "; " + HostNameMismatchNextStep(target.host);
        }
        return "; " + UnverifiedCertificateNextStep(target.host, http::trustStoreOf(h, caFile));
    }
    return {};
}

void HttpClient::Impl::perform(const std::string& url, Method method, std::string_view body,
                               std::string& out) {
    statusCode = 0;
    statusText.clear();
    finalRouteNote.clear();
    sent = {};
    sent.bodySize = static_cast<std::int64_t>(body.size());
    answeredBy = "the server";
    ensureCurlInitialized();

    const Target first = parseTarget(url, nullptr);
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
        return http::withoutProxySecrets(
            errorBuffer[0] != '\0' ? errorBuffer.data() : curl_easy_strerror(rc), route);
    };

    // Whatever part of an answer came stays in `out`, also when the request fails.
    AnswerBuffer buffer(out);
    sink = &buffer;
    activeHandle = h;

    for (int hop = 0;; ++hop) {
        if (current.scheme == "https" && !tlsAvailable()) {
            throw HttpError("Could not initialize OpenSSL library");
        }
        setopt(h, CURLOPT_URL, current.url.c_str());
        // Credentials from the URL only go to the origin they were given for.
        const bool sendCredentials = first.user.has_value() && current.sameOrigin(first);
        setopt(h, CURLOPT_USERNAME, sendCredentials ? first.user->c_str() : nullptr);
        setopt(h, CURLOPT_PASSWORD,
               sendCredentials ? first.password.value_or(std::string()).c_str() : nullptr);
        if (method == Method::Post) {
            // POSTFIELDS points at the caller's buffer: no copy, and a known size means a
            // Content-Length header (0 included) and never a chunked body.
            setopt(h, CURLOPT_POST, 1L);
            setopt(h, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
            setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        } else {
            setopt(h, CURLOPT_HTTPGET, 1L);
        }

        // Every hop asks again: a redirect may lead where another proxy, or none, serves.
        const Route route = http::routeFor(current);
        std::vector<std::string> unreachable;  // why each proxy tried before could not serve
        std::size_t used = 0;
        http::PerformResult result;
        for (;; ++used) {
            const std::string proxy = route.proxies.empty() ? std::string() : route.proxies[used];
            http::useProxy(h, proxy);
            answer = AnswerHeaders();
            certificates.clear();
            headerFailure.clear();
            buffer.clear();
            errorBuffer[0] = '\0';
            if (stopOrAbandon()) {
                throw stopError(hop == 0 && used == 0 ? StopPhase::BeforeTransfer
                                                      : StopPhase::DuringTransfer);
            }
            result = http::performWithinLimits(h, limits, [this] { return stopOrAbandon(); });
            noteSent(h, hop, body.size());
            if (result.code == CURLE_ABORTED_BY_CALLBACK && stopOrAbandon()) {
                // Not a byte of the request out yet on the first hop, or only the CONNECT to the
                // proxy: the server has nothing.
                throw stopError(sent.stage == SentSoFar::Stage::Nothing
                                    ? StopPhase::BeforeTransfer
                                    : StopPhase::DuringTransfer);
            }
            if (result.connectTimedOut) {
                const std::string words = "Failed to connect to " + http::firstHop(proxy, current) +
                                          " after " + std::to_string(limits.connect.count()) +
                                          " ms: " + curl_easy_strerror(result.code);
                std::snprintf(errorBuffer.data(), errorBuffer.size(), "%s", words.c_str());
            }
            if (result.code == CURLE_OK || used + 1 >= route.proxies.size() ||
                !(result.connectTimedOut || http::proxyUnreachable(h, result.code))) {
                break;
            }
            unreachable.push_back(failureDetail(result.code, route));
        }
        // A proxy's name comes from the environment or the system's settings: shown escaped.
        finalRouteNote = EscapeControls(http::routeNote(route, used, unreachable));
        const std::string& note = finalRouteNote;
        // A proxy that takes the plain http request itself may give an answer of its own.
        const bool proxyMayAnswer = !route.proxies.empty() && current.scheme == "http" &&
                                    http::speaksHttp(route.proxies[used]);
        answeredBy = proxyMayAnswer ? "the server or the proxy" : "the server";
        // The code the client read, 0 when it read none: an interim one's (1xx) when nothing
        // came after it, as it came.
        long code = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
        statusCode = code >= 100 ? static_cast<int>(code) : 0;
        statusText = statusCode != 0 ? answer.reason() : std::string();
        // Only a proxy asks for its own credentials.
        const std::string party = proxyMayAnswer && statusCode == 407 ? "the proxy" : answeredBy;
        if (statusCode == 407 && proxyMayAnswer) {
            // The proxy's answer, not the server's: the request went no further, whether or not
            // the proxy read the whole body before it closed.
            sent = {SentSoFar::Stage::Nothing, 0, static_cast<std::int64_t>(body.size())};
            answeredBy = "the proxy";
            throw HttpError("The proxy refused the request: " + std::to_string(statusCode) + " " +
                            statusText + note + "; " + ProxyCredentialsNextStep(route.chosenBy));
        }
        if (result.code != CURLE_OK && !headerFailure.empty()) {
            throw HttpError(FailureAfterAnswer(party, statusCode, statusText, headerFailure) +
                            note);
        }
        if (result.code != CURLE_OK) {
            const std::string detail = failureDetail(result.code, route);
            const std::string proxy = route.proxies.empty() ? std::string() : route.proxies[used];
            throw HttpError(
                failureText(h, result.code, detail, party, buffer.size()) + note +
                nextStep(h, result.code, detail, current, route, proxy, result.connectTimedOut));
        }
        if (statusCode != 0 && !answer.ended()) {
            // curl takes an answer that ends inside its headers for a whole one without a body.
            throw HttpError(FailureAfterAnswer(party, statusCode, statusText,
                                               "the answer stopped in its headers: the "
                                               "connection closed before their end") +
                            note);
        }

        if (!followRedirects || !isFollowedRedirect(statusCode) || answer.location().empty()) {
            // A redirect status without a target is the final answer.
            finishAnswer(buffer);
            return;
        }
        if (answer.otherLocation()) {
            // Browsers refuse such an answer too: a header slipped in after the server's own
            // would otherwise choose where the request goes.
            throw HttpError(FailureAfterAnswer(party, statusCode, statusText,
                                               "two redirect targets, '" +
                                                   MaskUrlUserInfo(answer.location()) + "' and '" +
                                                   MaskUrlUserInfo(*answer.otherLocation()) +
                                                   "': neither is followed") +
                            note);
        }
        if (hop + 1 > kMaxRedirects) {
            throw HttpError("Maximum allowed redirects reached : " + std::to_string(kMaxRedirects));
        }
        current = parseTarget(answer.location(), &current.url);
        if (statusCode == 303 && method == Method::Post) {
            // A GET has no body, so nothing may describe one (RFC 9110, 15.4.4).
            method = Method::Get;
            std::unique_ptr<curl_slist, SlistDeleter> withoutBody(buildHeaderList(false));
            setopt(h, CURLOPT_HTTPHEADER, withoutBody.get());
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
            answeredBy, statusCode, statusText,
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
    if (std::find(allowedStatuses.begin(), allowedStatuses.end(), impl_->statusCode) ==
        allowedStatuses.end()) {
        char message[64];
        std::snprintf(message, sizeof message, "Unexpected response status code: %d",
                      impl_->statusCode);
        // A proxy answers for a server it could not reach (502, 504): the reader must see
        // whose answer it may be.
        throw HttpError(message + StatusDetails(impl_->statusText, impl_->finalRouteNote,
                                                impl_->answeredBy, body,
                                                impl_->answer.retryAfter()));
    }
    return body;
}

void HttpClient::post(const std::string& url, std::string_view body, std::string& response) {
    impl_->perform(url, Impl::Method::Post, body, response);
}

int HttpClient::statusCode() const {
    return impl_->statusCode;
}

const std::string& HttpClient::statusText() const {
    return impl_->statusText;
}

const std::string& HttpClient::routeNote() const {
    return impl_->finalRouteNote;
}

const std::string& HttpClient::answeredBy() const {
    return impl_->answeredBy;
}

const std::string& HttpClient::retryAfter() const {
    return impl_->answer.retryAfter();
}

void HttpClient::setAbandonWhen(std::function<bool()> abandoned) {
    impl_->abandoned = std::move(abandoned);
}

SentSoFar HttpClient::sentSoFar() const {
    return impl_->sent;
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