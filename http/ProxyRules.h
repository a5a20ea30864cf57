#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel {

// Reads one environment variable; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// What the proxy variables say about one request, read as libcurl reads them.
struct EnvironmentProxy {
    std::string variable;  // the variable that named the proxy, e.g. "https_proxy"
    std::string proxy;     // empty: connect directly (no_proxy names the host)
};

// The proxy the variables give for a request to host over scheme (http or https), or nullopt
// when none of them is set for that scheme and the platform's own settings apply. lookup gives
// nullopt for an empty variable too, as libcurl's own reading does.
// For http only the lower-case http_proxy counts (a CGI program gets HTTP_PROXY from a request
// header; Windows, blind to case, reads it all the same); for https https_proxy, then
// HTTPS_PROXY; then all_proxy, then ALL_PROXY. no_proxy exempts hosts from whichever was found.
std::optional<EnvironmentProxy> ProxyFromEnvironment(std::string_view scheme, std::string_view host,
                                                     const EnvironmentLookup& lookup);

// True when the no_proxy variable (then NO_PROXY) exempts host from every proxy, whoever named
// it: as for curl, it also holds for a proxy the system's settings give.
bool NoProxyVariableExempts(std::string_view host, const EnvironmentLookup& lookup);

// True when no_proxy exempts host: "*" alone exempts every host; a name matches itself and any
// name under it ("example.com" and ".example.com" match "www.example.com", not
// "myexample.com"); IP addresses match addresses, IPv4 ones also as a range ("10.0.0.0/8").
// Entries are separated by commas and blanks; case does not count.
bool NoProxyMatches(std::string_view host, std::string_view noProxy);

// The proxies of a Windows proxy list for one scheme, in order, as URLs libcurl takes.
// The list is "host:port" entries separated by ';' or blanks, each for every scheme, or
// "scheme=host:port" entries (http=, https=, socks=); a scheme without its own entry uses a
// general one, else the socks one.
std::vector<std::string> ProxiesFromWindowsList(std::string_view list, std::string_view scheme);

// True when a Windows bypass list exempts the URL's host: entries separated by ';' (or ',' and
// blanks), '*' matching any run of characters, an optional "scheme://" prefix and ":port"
// suffix; "<local>" matches every host name without a dot.
bool WindowsBypassMatches(std::string_view bypass, std::string_view scheme, std::string_view host,
                          std::string_view port);

}  // namespace tavrel
