#include "AnswerRules.h"

#include <algorithm>
#include <cctype>

#include "ControlEscape.h"
#include "HttpClient.h"
#include "StopRequest.h"
#include "TraceLog.h"

namespace tavrel {

bool AnswerReportsError(std::string_view body) {
    return body.find("Erreur") != std::string_view::npos;
}

// The pieces below come from outside (a reason phrase, a proxy's name, an error quoting a
// server's words): escaped wherever they are put together, which changes nothing already escaped.
std::string ResultsLine(std::string_view statusText, int statusCode) {
    return "Results: " + EscapeControls(statusText) + " - " + std::to_string(statusCode);
}

std::string AnswerLine(const TransferOutcome& outcome) {
    std::string line = ResultsLine(outcome.statusText, outcome.statusCode);
    if (outcome.statusCode != 200) {
        line += EscapeControls(outcome.route);
    }
    return line;
}

std::string FailureText(std::string_view message) {
    return "Something bad happened: " + EscapeControls(message);
}

std::string SummaryLine(const TransferOutcome& outcome) {
    return outcome.error.empty() ? AnswerLine(outcome) : FailureText(outcome.error);
}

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

std::string NotLogged(std::string_view words, std::string_view logFailure) {
    const std::string failure = EscapeControls(logFailure);
    // A failure that is the log's own already says so.
    if (words.find(failure) != std::string_view::npos) {
        return std::string(words);
    }
    return std::string(words) + "; not logged: " + failure;
}

[[noreturn]] void FailTransfer(std::string_view title, const std::exception& error,
                               std::string words) {
    if (const auto* stop = dynamic_cast<const StopError*>(&error)) {
        throw *stop;
    }
    words = EscapeControls(words);
    try {
        TraceLog(title, FailureText(words));
    } catch (const std::exception& logFailure) {
        words = NotLogged(words, logFailure.what());
    }
    if (dynamic_cast<const FileError*>(&error) != nullptr) {
        throw FileError(words);
    }
    if (dynamic_cast<const HttpError*>(&error) != nullptr) {
        throw HttpError(words);
    }
    throw std::runtime_error(words);
}

void TraceFailure(std::string_view title, const std::exception& error) {
    if (dynamic_cast<const StopError*>(&error) != nullptr) {
        return;
    }
    TraceLog(title, FailureText(error.what()));
}

void TraceStop(std::string_view title, std::string_view text, std::string_view shorter) {
    NoteStopLogged();
    // A stop after the outcome was logged says "its outcome is the entry before": where the
    // daily log cannot take the stop, it holds no entry before either, so the results file keeps
    // the outcome ahead of the stop.
    const std::optional<std::string> outcome = ResultsWritten();
    TraceLogFailures failures = TraceLogEach(title, text, shorter);
    if (failures.dailyLog && !failures.resultsFile) {
        const std::string said = (outcome ? *outcome + "\r\n" : std::string()) + std::string(text) +
                                 "\r\nNot in the daily log: " + failures.dailyLog->what();
        try {
            ReplaceResultsFile(said);
        } catch (const FileError&) {
            try {
                ReplaceResultsFile(text);
            } catch (const FileError& error) {
                failures.resultsFile = error;
            }
        }
    }
    if (failures.dailyLog) {
        throw *failures.dailyLog;
    }
    if (failures.resultsFile) {
        throw *failures.resultsFile;
    }
}

std::string TraceAnswer(std::string_view title, std::initializer_list<std::string_view> bodies) {
    std::string firstFailure;
    for (const std::string_view body : bodies) {
        try {
            TraceLog(title, body);
        } catch (const std::exception& error) {
            if (firstFailure.empty()) {
                firstFailure = error.what();
            }
        }
    }
    return firstFailure;
}

void TraceOutcomeFailure(std::string_view title, const TransferOutcome& outcome,
                         bool answerNotLogged) {
    if (outcome.stopped) {
        return;
    }
    const std::string failure = FailureText(outcome.error);
    std::string text = failure;
    std::string_view shorter;
    if (answerNotLogged) {
        text += "\r\nThe server's answer:\r\n";
        text += outcome.body;
        shorter = failure;
    }
    TraceLog(title, text, shorter);
}

}  // namespace tavrel
