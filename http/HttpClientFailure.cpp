#include "HttpClientImpl.h"
#include "NextSteps.h"
#include "StatusLine.h"

namespace tavrel {

using http::Route;
using http::Target;

// The words of a failed request: curl's, with who had answered and where the answer stopped
// when a status line had come, so that nobody takes a request the server saw for one it never
// did, nor a proxy's answer for the server's.
std::string HttpClient::Impl::failureText(CURL* h, CURLcode rc, const std::string& detail,
                                          Party party, std::size_t bodyBytes) const {
    if (last.statusCode != 0) {
        std::string where;
        if (last.statusCode < 200) {
            where = "no final answer came after it";
        } else if (answer.ended()) {
            where = "the answer stopped in its body, after " + std::to_string(bodyBytes) +
                    (bodyBytes == 1 ? " byte" : " bytes");
        } else {
            where = "the answer stopped in its headers";
        }
        return FailureAfterAnswer(party, last.statusCode, last.statusText,
                                  detail + " (" + where + ")");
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
    if (last.statusCode != 0) {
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
    if (!proxy.empty() && (connectTimedOut || http::ProxyUnreachable(h, rc))) {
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
                                              http::TrustStoreOf(h, caFile));
        }
        if (detail.find("subject name") != std::string::npos ||
            detail.find("does not match") != std::string::npos) {
            return "; " + HostNameMismatchNextStep(target.host);
        }
        return "; " + UnverifiedCertificateNextStep(target.host, http::TrustStoreOf(h, caFile));
    }
    return {};
}

}  // namespace tavrel
