#pragma once

#include <string>

#include "SentSoFar.h"

namespace tavrel {

// What a transfer ended with, in the manner of a response: the final answer when one was
// read, the error that stopped the request or made the answer a failure, and the verdict.
struct TransferOutcome {
    int statusCode = 0;      // 0 when no response was read
    std::string statusText;  // reason phrase of the final status line
    std::string body;        // response body as received, bytes unchanged
    // " (through the proxy http://proxy:3128, set by http_proxy)" when the answer came through
    // a proxy; empty when it came directly.
    std::string route;
    std::string answeredBy = "the server";  // or "the server or the proxy" (HttpClient)
    std::string retryAfter;  // the answer's Retry-After, as the server wrote it; empty for none
    std::string error;       // why the transfer failed; empty when nothing went wrong
    bool stopped = false;    // the error is a stop request's, or the transfer was abandoned
    // The error's entry as the trace log took it and handed it back, for the outcome's report;
    // empty when none was written.
    std::string failureEntry;
    SentSoFar sent;  // how far the request had gone, also when it failed or stopped
    bool ok = false;
};

}  // namespace tavrel
