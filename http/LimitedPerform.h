#pragma once

// One request performed with a limit for each part of making its connection, and abandoned at
// once when a stop is requested or the caller abandons it.

#include <curl/curl.h>

#include <chrono>
#include <functional>

namespace tavrel::http {

struct ConnectLimits {
    // The TCP connection to the first hop (the proxy, or the server), the name lookup included.
    std::chrono::milliseconds connect{3000};
    // Then, together, a proxy's answer to CONNECT and the TLS handshake. An inspecting proxy
    // answers CONNECT only once it has reached the server itself, which may take seconds.
    std::chrono::milliseconds handshake{30000};
};

struct PerformResult {
    CURLcode code = CURLE_OK;
    // The first hop took the whole of its limit: nothing was sent, nothing reached it.
    bool connectTimedOut = false;
};

// Performs the request set up on h, through a multi handle of its own: curl's connect timeout
// covers the TCP connection, the CONNECT and the TLS handshake alike, so the connection's own
// limit is kept here. A stop requested meanwhile (`stopped` says so) ends it with
// CURLE_ABORTED_BY_CALLBACK within a tenth of a second, whatever it is waiting for.
PerformResult PerformWithinLimits(CURL* h, const ConnectLimits& limits,
                                  const std::function<bool()>& stopped);

}  // namespace tavrel::http
