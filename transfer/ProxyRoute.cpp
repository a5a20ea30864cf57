#include "ProxyRoute.h"

#include <optional>

#include "CurlSupport.h"
#include "ProxyRules.h"
#include "SystemProxy.h"
#include "UrlMasking.h"

namespace tavrel::http {

namespace {

// The variables as libcurl itself reads them on this platform.
std::optional<std::string> curlEnvironment(const char* name) {
    // curl_getenv returns an allocated copy that must be released with curl's own free; the owner
    // below does so once the text has been copied.
    char* raw = curl_getenv(name);
    if (raw == nullptr) {
        return std::nullopt;
    }
    const CurlString owned(raw);
    return std::string(owned.get());
}

#ifdef _WIN32
bool proxyHasCredentials(const std::string& proxy) {
    UrlHandle url(curl_url());
    // The default scheme lets a setting such as "user:pw@proxy:3128" be parsed, which curl would
    // otherwise refuse.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, proxy.c_str(),
                             CURLU_DEFAULT_SCHEME | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return false;  // curl refuses it before anything is sent
    }
    return urlPart(url.get(), CURLUPART_USER).has_value();
}
#endif

}  // namespace

Route routeFor(const Target& target) {
    // A variable that was found ends the search even if its proxy is empty. The route then has no
    // proxies, meaning a direct connection, and still names the variable as what chose it.
    if (const auto env = ProxyFromEnvironment(target.scheme, target.host, curlEnvironment)) {
        Route route{{}, env->variable, {}};
        if (!env->proxy.empty()) {
            route.proxies.push_back(env->proxy);
        }
        return route;
    }
    SystemProxyAnswer system =
        SystemProxiesFor(target.url, target.scheme, target.host, target.port);
    // The no_proxy list must be checked here as well: ProxyFromEnvironment looks at it only after
    // finding a proxy variable, and none was found on this path.
    if (!system.proxies.empty() && NoProxyVariableExempts(target.host, curlEnvironment)) {
        return {{}, "no_proxy", {}};
    }
    return {std::move(system.proxies), "the system's proxy settings", std::move(system.problem)};
}

void useProxy(CURL* h, const std::string& proxy) {
    // An empty string turns proxies off in curl, whereas null would let it read the environment
    // again. The empty CURLOPT_NOPROXY likewise keeps curl from applying no_proxy a second time.
    setopt(h, CURLOPT_PROXY, proxy.c_str());
    setopt(h, CURLOPT_NOPROXY, "");
    // Null resets the user name and password that an earlier call may have left on the handle,
    // including the empty ones set for SSPI.
    const auto none = static_cast<const char*>(nullptr);
#ifdef _WIN32
    if (!proxy.empty() && !proxyHasCredentials(proxy)) {
        // A proxy that asks gets the logged-on user's own credentials through SSPI; an empty
        // user name is curl's way to ask for them.
        setopt(h, CURLOPT_PROXYUSERNAME, "");
        setopt(h, CURLOPT_PROXYPASSWORD, "");
        setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM));
        return;
    }
#endif
    // Credentials in the proxy URL go as Basic with the first request.
    setopt(h, CURLOPT_PROXYUSERNAME, none);
    setopt(h, CURLOPT_PROXYPASSWORD, none);
    setopt(h, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
}

bool proxyUnreachable(CURL* h, CURLcode rc) {
    // Stays 0 unless a proxy answered a CONNECT. With a code present the proxy was evidently
    // reached, so the failure is not a reason to move on to another.
    long connectCode = 0;
    curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    return rc == CURLE_COULDNT_RESOLVE_PROXY || (rc == CURLE_COULDNT_CONNECT && connectCode == 0);
}

std::string withoutProxySecrets(std::string text, const Route& route) {
    for (const std::string& proxy : route.proxies) {
        const std::string masked = MaskUrlUserInfo(proxy);
        if (masked == proxy) {
            continue;
        }
        for (std::size_t at = text.find(proxy); at != std::string::npos;
             at = text.find(proxy, at + masked.size())) {
            text.replace(at, proxy.size(), masked);
        }
    }
    return text;
}

std::string routeNote(const Route& route, std::size_t used,
                      const std::vector<std::string>& unreachable) {
    std::string note;
    if (!route.proxies.empty()) {
        note = " (through the proxy " + MaskUrlUserInfo(route.proxies[used]) + ", set by " +
               route.chosenBy;
        for (std::size_t i = 0; i < unreachable.size(); ++i) {
            note += "; the proxy " + MaskUrlUserInfo(route.proxies[i]) +
                    " before it could not be reached: " + unreachable[i];
        }
        note += ")";
    }
    if (!route.problem.empty()) {
        note += route.proxies.empty() ? " (connected directly: " + route.problem + ")"
                                      : " (" + route.problem + ")";
    }
    return note;
}

}  // namespace tavrel::http
