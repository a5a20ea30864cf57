#include "CurlSupport.h"
#include "ProxyRoute.h"

namespace tavrel::http {

namespace {

bool ProxyHasCredentials(const std::string& proxy) {
    UrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, proxy.c_str(),
                             CURLU_DEFAULT_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return false;  // curl refuses it before anything is sent
    }
    return UrlPart(url.get(), CURLUPART_USER).has_value();
}

}  // namespace

void UseProxy(CURL* h, const std::string& proxy) {
    SetOption(h, CURLOPT_PROXY, proxy.c_str());
    SetOption(h, CURLOPT_NOPROXY, "");
    const auto none = static_cast<const char*>(nullptr);
    if (!proxy.empty() && !ProxyHasCredentials(proxy)) {
        // A proxy that asks gets the logged-on user's own credentials through SSPI; an empty
        // user name is curl's way to ask for them.
        SetOption(h, CURLOPT_PROXYUSERNAME, "");
        SetOption(h, CURLOPT_PROXYPASSWORD, "");
        SetOption(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM));
        return;
    }
    // Credentials in the proxy URL go as Basic with the first request.
    SetOption(h, CURLOPT_PROXYUSERNAME, none);
    SetOption(h, CURLOPT_PROXYPASSWORD, none);
    SetOption(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
}

}  // namespace tavrel::http
