#include "ProxyRoute.h"

#include <optional>

#include "CurlSupport.h"
#include "ProxyAddress.h"
#include "ProxyRules.h"
#include "SystemProxy.h"

namespace tavrel::http {

namespace {

// The variables as libcurl itself reads them on this platform.
std::optional<std::string> CurlEnvironment(const char* name) {
    char* raw = curl_getenv(name);
    if (raw == nullptr) {
        return std::nullopt;
    }
    const CurlString owned(raw);
    return std::string(owned.get());
}

}  // namespace

Route RouteFor(const Target& target) {
    if (const auto env = ProxyFromEnvironment(target.scheme, target.host, CurlEnvironment)) {
        Route route{{}, env->variable, {}};
        if (!env->proxy.empty()) {
            route.proxies.push_back(env->proxy);
        }
        return route;
    }
    SystemProxyAnswer system =
        SystemProxiesFor(target.url, target.scheme, target.host, target.port);
    if (!system.proxies.empty() && NoProxyVariableExempts(target.host, CurlEnvironment)) {
        return {{}, "no_proxy", {}};
    }
    return {std::move(system.proxies), "the system's proxy settings", std::move(system.problem)};
}

bool ProxyUnreachable(CURL* h, CURLcode rc) {
    long connectCode = 0;
    curl_easy_getinfo(h, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    return rc == CURLE_COULDNT_RESOLVE_PROXY || (rc == CURLE_COULDNT_CONNECT && connectCode == 0);
}

std::string WithoutProxySecrets(std::string text, const Route& route) {
    const auto replaceAll = [&text](const std::string& from, const std::string& to) {
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size())) {
            text.replace(at, from.size(), to);
        }
    };
    for (const std::string& proxy : route.proxies) {
        if (IsBlankSetting(proxy)) {
            continue;  // nothing to hide, and its blanks are in every text
        }
        const std::string shown = ShownProxy(proxy);
        // curl quotes the setting whole where it cannot use it; anywhere else only a setting
        // with more in it than its address is worth looking for.
        replaceAll("'" + proxy + "'", "'" + shown + "'");
        if (shown != proxy && proxy.find_first_of("@?#/") != std::string::npos) {
            replaceAll(proxy, shown);
        }
    }
    return text;
}

std::string ProxyNamed(const std::string& proxy) {
    return "the proxy " + ShownProxy(proxy);
}

std::string RouteNote(const Route& route, std::size_t used,
                      const std::vector<std::string>& unreachable) {
    std::string note;
    if (!route.proxies.empty()) {
        const std::string& proxy = route.proxies[used];
        if (IsBlankSetting(proxy)) {
            note = " (through the proxy set by " + route.chosenBy + ", which is blank";
        } else if (!ReadProxyAddress(proxy)) {
            note = " (through the proxy set by " + route.chosenBy +
                   ", which is no proxy address curl can read";
        } else {
            note = " (through " + ProxyNamed(proxy) + ", set by " + route.chosenBy;
        }
        for (std::size_t i = 0; i < unreachable.size(); ++i) {
            note += "; " + ProxyNamed(route.proxies[i]) +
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

bool SpeaksHttp(const std::string& proxy) {
    const std::optional<ProxyAddress> address = ReadProxyAddress(proxy);
    return address && (address->scheme == "http" || address->scheme == "https");
}

std::string FirstHop(const std::string& proxy, const Target& target) {
    if (proxy.empty()) {
        return target.host + " port " + target.port;
    }
    const std::optional<ProxyAddress> address = ReadProxyAddress(proxy);
    return address ? address->host + " port " + address->port : std::string("the proxy");
}

}  // namespace tavrel::http
