#pragma once

#include <string>
#include <vector>

namespace tavrel {

// What the operating system's own proxy settings give for one URL.
struct SystemProxyAnswer {
    // Proxy URLs in the order to try them; empty: connect directly.
    std::vector<std::string> proxies;
    // Why an automatic configuration the settings name gave no answer (its script could not be
    // fetched or run), in the system's words; empty when nothing went wrong.
    std::string problem;
};

// Asks the system which proxies serve url (scheme, host and port are its parsed parts).
// Windows: the user's settings (fixed proxy and bypass list, configuration script, automatic
// detection), else the machine's WinHTTP setting. Elsewhere there are no system settings
// beyond the environment, and the answer is always direct.
SystemProxyAnswer SystemProxiesFor(const std::string& url, const std::string& scheme,
                                   const std::string& host, const std::string& port);

}  // namespace tavrel
