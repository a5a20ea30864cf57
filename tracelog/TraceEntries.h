#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "TraceLog.h"

// The trace log's entries, worded here from plain values: whoever writes one (a transfer, the
// run, the start-up) says only what happened, and the journal and the event log repeat the
// words these hand back.
namespace tavrel {

// "Something bad happened: " + message: how a failure reads in the window and the trace log.
std::string FailureText(std::string_view message);

// "Results: OK - 200": the status line as the window and the trace log show it. Any status but
// 200 that came through a proxy names that proxy (`route`), which may have given it itself (a
// 502 for a server it cannot reach).
std::string ResultsLine(std::string_view statusText, int statusCode, std::string_view route = {});

// A failure's entry as the files hold it (FailureText, every "<br>" a line break): the words
// the journal and the event log repeat, also where the entry could not be written.
std::string FailureEntry(std::string_view message);

// Words that could not go into the logs, with why: "...; not logged: Cannot open file ...",
// unless they name that failure already.
std::string NotLogged(std::string_view words, std::string_view logFailure);

// A failure entry (FailureText of `message`), so the results file tells this run failed instead
// of keeping an older run's answer. Hands back its words as the files took them (FailureEntry).
// Throws TraceLogError as TraceLog does.
std::string TraceFailure(std::string_view title, std::string_view message);

// A stop's entry (`text`): the run's last word. It is noted as written (StopRequest.h) whatever
// the files said, so that nobody writes it again with another phase; where the daily log could
// not take it, the results file says so after it. Throws TraceLogError as TraceLog does, once
// both files have had their chance.
void TraceStop(std::string_view title, std::string_view text);

// Writes an answer's entries in order, each one even when one before it could not be logged,
// so that a log that can take them gets them all. The first failure's text, or empty.
std::string TraceAnswer(std::string_view title, std::initializer_list<std::string_view> bodies);

// The entries of an answer that is judged by its status: its results line, "Response Text: "
// and the answer as it came, as TraceAnswer writes them.
std::string TraceResultsAnswer(std::string_view title, std::string_view resultsLine,
                               std::string_view body);

// The failure entry of a transfer that knows why it failed (`error`). When its answer could not
// be logged (a log held by another program), `unloggedAnswer` follows the failure in the entry,
// so the log that can take it holds both; a file without room for both gets the failure alone,
// so that no log ends with the answer and nothing after it. Hands back the failure's words as
// the files took them (FailureEntry). Throws TraceLogError as TraceLog does.
std::string TraceOutcomeFailure(std::string_view title, std::string_view error,
                                std::optional<std::string_view> unloggedAnswer = std::nullopt);

}  // namespace tavrel
