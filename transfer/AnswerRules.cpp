/*
 * Turns a transfer's outcome into the words that are logged and thrown. WithWhatReached appends
 * WhatReached's judgement to an error's text, and FailTransfer logs the words it is given and
 * throws them again. The wording functions keep no state and write nothing; only FailTransfer
 * touches the logs.
 */
#include "AnswerRules.h"

#include <algorithm>
#include <cctype>

#include "ControlEscape.h"
#include "HttpClient.h"
#include "StopRequest.h"
#include "TraceEntries.h"

namespace tavrel {

bool AnswerReportsError(std::string_view body) {
    return body.find("Erreur") != std::string_view::npos;
}

std::string AnswerLine(const TransferOutcome& outcome) {
    return ResultsLine(outcome.statusText, outcome.statusCode, outcome.route);
}

std::string SummaryLine(const TransferOutcome& outcome) {
    return outcome.error.empty() ? AnswerLine(outcome) : FailureText(outcome.error);
}

// The order of the checks matters: a proxy's refusal comes before any status, and 200 before the
// wider range up to 399, which would otherwise take it in. What falls through to the end is a
// status from 1 to 199, such as 100.
std::string WhatReached(const SentSoFar& sent, int statusCode, Party party, std::string_view what,
                        Verdict verdict) {
    using Stage = SentSoFar::Stage;
    const std::string who(PartyWords(party));
    const std::string code = std::to_string(statusCode);
    if (party == Party::Proxy) {
        return "nothing reached the server: the proxy refused the request (status " + code + ")";
    }
    // An answer tells more than how far the request had gone.
    if (statusCode == 0) {
        return sent.stage == Stage::Nothing ? std::string("nothing was sent")
                                            : "the connection broke during the send: " + who +
                                                  " may have part or all of " + std::string(what);
    }
    if (statusCode == 200 && verdict == Verdict::ByStatus) {
        return who + " accepted " + std::string(what) + " (status 200): do not send it again";
    }
    // Left for Verdict::ByAnswer, where a 200 alone does not prove that the data was taken.
    if (statusCode == 200) {
        return who + " answered 200, but its answer could not be read whole: it may have taken " +
               std::string(what) + "; look at the server's side before sending it again";
    }
    // A redirect too may come once the data is taken (a 303 to a page that shows the result).
    if (statusCode >= 200 && statusCode < 400) {
        return who + " answered " + code + ", not 200: it may have taken " + std::string(what) +
               "; look at its answer before sending it again";
    }
    if (statusCode >= 400) {
        return who + " did not accept " + std::string(what) + " (status " + code + ")";
    }
    return who + " gave no final answer (status " + code + "): it may have part or all of " +
           std::string(what);
}

std::string WithWhatReached(std::string_view error, const TransferOutcome& outcome,
                            std::string_view what, Verdict verdict) {
    return std::string(error) + "; " +
           WhatReached(outcome.sent, outcome.statusCode, outcome.answeredBy, what, verdict);
}

[[noreturn]] void FailTransfer(std::string_view title, const std::exception& error,
                               std::string words) {
    if (const auto* stop = dynamic_cast<const StopError*>(&error)) {
        throw *stop;
    }
    // Escaped once, before logging, so that the entry and the error thrown below carry the same
    // text.
    words = EscapeControls(words);
    try {
        TraceFailure(title, words);
    } catch (const std::exception& logFailure) {
        // A failure to log does not replace the transfer's own error: its reason joins the words,
        // and the type thrown still follows `error`.
        words = NotLogged(words, logFailure.what());
    }
    if (dynamic_cast<const FileError*>(&error) != nullptr) {
        throw FileError(words);
    }
    if (dynamic_cast<const HttpError*>(&error) != nullptr) {
        throw HttpError(words);
    }
    // Any other kind loses its own type here; callers can catch it as std::runtime_error.
    throw std::runtime_error(words);
}

}  // namespace tavrel
