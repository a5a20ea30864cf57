#pragma once

#include <string>
#include <string_view>

#include "SentSoFar.h"

namespace tavrel {

// Who may have given an answer.
enum class Party {
    Server,
    // The request went as plain http through a proxy, which may have answered it itself (a 502
    // for a server it cannot reach).
    ServerOrProxy,
    // The proxy refused the request (407): the server had none of it.
    Proxy,
};

// "the server", "the server or the proxy", "the proxy": the one place a party gets its words.
std::string_view PartyWords(Party party);

// What the last request of a client came to, also after an error or a stop: the final status
// line, which way the request went, who answered and how far the request had gone.
struct HttpAnswer {
    // Status code of the last status line read, 0 when none was: the final answer's, or an
    // interim (1xx) one's when no other came after it (101 to a request that asked for no new
    // protocol, 100 and then nothing).
    int statusCode = 0;
    // Reason phrase of that status line, its control bytes escaped.
    std::string statusText;
    // " (through the proxy http://proxy:3128, set by https_proxy)" when the final request went
    // through a proxy, with what chose it; empty when it went directly.
    std::string route;
    Party answeredBy = Party::Server;
    // The final answer's Retry-After as the server wrote it; empty when it gave none.
    std::string retryAfter;
    SentSoFar sent;
};

}  // namespace tavrel
