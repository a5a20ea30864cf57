#include "TraceEntries.h"

#include "ControlEscape.h"
#include "StopRequest.h"

namespace tavrel {

// The pieces below come from outside (a reason phrase, a proxy's name, an error quoting a
// server's words): escaped wherever they are put together, which changes nothing already escaped.
std::string FailureText(std::string_view message) {
    return "Something bad happened: " + EscapeControls(message);
}

std::string ResultsLine(std::string_view statusText, int statusCode, std::string_view route) {
    std::string line =
        "Results: " + EscapeControls(statusText) + " - " + std::to_string(statusCode);
    if (statusCode != 200) {
        line += EscapeControls(route);
    }
    return line;
}

std::string FailureEntry(std::string_view message) {
    return BodyAsLogged(FailureText(message)).toStdString();
}

std::string NotLogged(std::string_view words, std::string_view logFailure) {
    const std::string failure = EscapeControls(logFailure);
    // A failure that is the log's own already says so.
    if (words.find(failure) != std::string_view::npos) {
        return std::string(words);
    }
    return std::string(words) + "; not logged: " + failure;
}

std::string TraceFailure(std::string_view title, std::string_view message) {
    const std::string text = FailureText(message);
    TraceLog(title, text);
    return BodyAsLogged(text).toStdString();
}

void TraceStop(std::string_view title, std::string_view text) {
    NoteStopLogged();
    // A stop after the outcome was logged says "its outcome is the entry before": where the
    // daily log cannot take the stop, it holds no entry before either, so the results file keeps
    // the outcome ahead of the stop.
    const std::optional<std::string> outcome = ResultsWritten();
    TraceLogFailures failures = TraceLogEach(title, text);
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

std::string TraceResultsAnswer(std::string_view title, std::string_view resultsLine,
                               std::string_view body) {
    return TraceAnswer(title, {resultsLine, "Response Text: ", body});
}

std::string TraceOutcomeFailure(std::string_view title, std::string_view error,
                                std::optional<std::string_view> unloggedAnswer) {
    const std::string failure = FailureText(error);
    std::string text = failure;
    std::string_view shorter;
    if (unloggedAnswer) {
        text += "\r\nThe server's answer:\r\n";
        text += *unloggedAnswer;
        shorter = failure;
    }
    TraceLog(title, text, shorter);
    return BodyAsLogged(failure).toStdString();
}

}  // namespace tavrel
