#include "CurlSupport.h"
#include "ProxyRoute.h"

namespace tavrel::http {

void UseProxy(CURL* h, const std::string& proxy) {
    SetOption(h, CURLOPT_PROXY, proxy.c_str());
    SetOption(h, CURLOPT_NOPROXY, "");
    const auto none = static_cast<const char*>(nullptr);
    // Credentials in the proxy URL go as Basic with the first request.
    SetOption(h, CURLOPT_PROXYUSERNAME, none);
    SetOption(h, CURLOPT_PROXYPASSWORD, none);
    SetOption(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
}

}  // namespace tavrel::http
