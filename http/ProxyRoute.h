#pragma once

// Which way one hop of a request goes: directly, or through which proxies in turn, and what
// chose them; and the words a failure adds so that its reader knows that way.

#include <curl/curl.h>

#include <cstddef>
#include <string>
#include <vector>

#include "HopTarget.h"

namespace tavrel::http {

// Which way one hop goes: the proxies to try in order (none: directly), and what chose them.
struct Route {
    std::vector<std::string> proxies;
    std::string chosenBy;
    std::string problem;  // why the system's automatic configuration was not used
};

// The variables, when one is set for the scheme, win over the system's settings, as in curl.
Route RouteFor(const Target& target);

// Sets the proxy (empty: none) on the handle for its next perform. The decision made by
// RouteFor() is the one curl follows: no variable is read again.
void UseProxy(CURL* h, const std::string& proxy);

// Nothing reached the proxy, so the next one in the list may take the request.
bool ProxyUnreachable(CURL* h, CURLcode rc);

// A proxy setting may appear in curl's own words; only the form ShownProxy gives may show.
std::string WithoutProxySecrets(std::string text, const Route& route);

// "the proxy http://proxy:3128": how a text names a proxy.
std::string ProxyNamed(const std::string& proxy);

// What a failure text adds so that its reader knows which way the request went: the proxy
// used (index `used`) and each one before it that could not be reached.
// A blank setting, or one curl cannot read, is said to be so instead.
std::string RouteNote(const Route& route, std::size_t used,
                      const std::vector<std::string>& unreachable);

// True for a proxy that takes plain http requests itself (an http or https one, not a SOCKS
// tunnel), and so may answer one in the server's place.
bool SpeaksHttp(const std::string& proxy);

// "host port N" of the first hop a request connects to: the proxy (empty: none) or the server.
std::string FirstHop(const std::string& proxy, const Target& target);

}  // namespace tavrel::http
