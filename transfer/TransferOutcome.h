#pragma once

#include <string>

#include "HttpAnswer.h"

namespace tavrel {

// What a transfer ended with, in the manner of a response: the client's answer (the final
// status line when one was read, who gave it, how far the request had gone), the body, the
// error that stopped the request or made the answer a failure, and the verdict.
struct TransferOutcome : HttpAnswer {
    std::string body;      // response body as received, bytes unchanged
    std::string error;     // why the transfer failed; empty when nothing went wrong
    bool stopped = false;  // the error is a stop request's, or the transfer was abandoned
    // The error's entry as the trace log took it and handed it back, for the outcome's report;
    // empty when none was written.
    std::string failureEntry;
    bool ok = false;

    // The client's answer, as it stands after the request.
    void take(const HttpAnswer& answer) { static_cast<HttpAnswer&>(*this) = answer; }
};

}  // namespace tavrel
