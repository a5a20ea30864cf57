#include "CurlSupport.h"
#include "ProxyRoute.h"

namespace tavrel::http {

namespace {

bool proxyHasCredentials(const std::string& proxy) {
    UrlHandle url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, proxy.c_str(),
                             CURLU_DEFAULT_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return false;  // curl refuses it before anything is sent
    }
    return urlPart(url.get(), CURLUPART_USER).has_value();
}

}  // namespace

void useProxy(CURL* h, const std::string& proxy) {
    setopt(h, CURLOPT_PROXY, proxy.c_str());
    setopt(h, CURLOPT_NOPROXY, "");
    const auto none = static_cast<const char*>(nullptr);
    if (!proxy.empty() && !proxyHasCredentials(proxy)) {
        // A proxy that asks gets the logged-on user's own credentials through SSPI; an empty
        // user name is curl's way to ask for them.
        setopt(h, CURLOPT_PROXYUSERNAME, "");
        setopt(h, CURLOPT_PROXYPASSWORD, "");
        setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM));
        return;
    }
    // Credentials in the proxy URL go as Basic with the first request.
    setopt(h, CURLOPT_PROXYUSERNAME, none);
    setopt(h, CURLOPT_PROXYPASSWORD, none);
    setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
}

}  // namespace tavrel::http
