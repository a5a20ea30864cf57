#include "CurlSupport.h"
#include "ProxyRoute.h"

namespace tavrel::http {

void useProxy(CURL* h, const std::string& proxy) {
    setopt(h, CURLOPT_PROXY, proxy.c_str());
    setopt(h, CURLOPT_NOPROXY, "");
    const auto none = static_cast<const char*>(nullptr);
    // Credentials in the proxy URL go as Basic with the first request.
    setopt(h, CURLOPT_PROXYUSERNAME, none);
    setopt(h, CURLOPT_PROXYPASSWORD, none);
    setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
}

}  // namespace tavrel::http
