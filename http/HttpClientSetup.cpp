#include <memory>

#include "CurlSupport.h"
#include "HttpClientImpl.h"
#include "TlsOptions.h"

namespace tavrel {

using http::SetOption;
using http::SlistDeleter;

namespace {

constexpr long kUploadBufferBytes = 1024 * 1024;

}  // namespace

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
    SetOption(h, CURLOPT_ERRORBUFFER, errorBuffer);
    SetOption(h, CURLOPT_NOSIGNAL, 1L);
    SetOption(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
#if LIBCURL_VERSION_NUM >= 0x075500
    SetOption(h, CURLOPT_PROTOCOLS_STR, "http,https");
    SetOption(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
    SetOption(h, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
    SetOption(h, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
    // Redirects are followed by perform() itself, so that only the listed statuses hop and
    // every target is checked before anything is sent to it.
    SetOption(h, CURLOPT_FOLLOWLOCATION, 0L);
    // The connection's limits are PerformWithinLimits'; the answer has none.
    SetOption(h, CURLOPT_TIMEOUT_MS, 0L);
    // Large bodies go out in fewer, bigger writes.
    SetOption(h, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
    SetOption(h, CURLOPT_FORBID_REUSE, 1L);
    SetOption(h, CURLOPT_FRESH_CONNECT, 1L);
    // Each hop sets its own proxy (UseProxy); .netrc never counts.
    SetOption(h, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
    // The caller's headers go to the server only, never in a CONNECT to the proxy; the proxy's
    // answer to a CONNECT is no answer of the server's.
    SetOption(h, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
    SetOption(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // In-memory cookie engine: cookies set by a redirect response go to the next hop.
    SetOption(h, CURLOPT_COOKIEFILE, "");
    SetOption(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    // Every coding this build knows is decoded, so that "Erreur" is looked for in the answer's
    // text and the logs get that text; the header curl would send for it is removed.
    SetOption(h, CURLOPT_ACCEPT_ENCODING, "");
    SetOption(h, CURLOPT_HTTPHEADER, headerList);

    SetOption(h, CURLOPT_SSL_VERIFYPEER, 1L);
    SetOption(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const long bits = http::TlsOptionBits(caFile.empty()); bits != 0) {
        SetOption(h, CURLOPT_SSL_OPTIONS, bits);
    }
    if (!caFile.empty()) {
        SetOption(h, CURLOPT_CAINFO, caFile.c_str());
        // Backends without CA folders (Schannel) refuse the option even to clear it.
        if (const CURLcode rc =
                curl_easy_setopt(h, CURLOPT_CAPATH, static_cast<const char*>(nullptr));
            rc != CURLE_OK && rc != CURLE_NOT_BUILT_IN) {
            throw HttpError(std::string("Could not configure the request: ") +
                            curl_easy_strerror(rc));
        }
    }

    SetOption(h, CURLOPT_HEADERFUNCTION, &Impl::onHeader);
    SetOption(h, CURLOPT_HEADERDATA, this);
    SetOption(h, CURLOPT_WRITEFUNCTION, &Impl::onBody);
    SetOption(h, CURLOPT_WRITEDATA, this);
    SetOption(h, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
    SetOption(h, CURLOPT_XFERINFODATA, this);
    SetOption(h, CURLOPT_NOPROGRESS, 0L);
}

}  // namespace tavrel
