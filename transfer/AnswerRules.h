#pragma once

#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

#include "StatusLine.h"
#include "TransferOutcome.h"

namespace tavrel {

// A server tells of a failure by the word "Erreur" anywhere in its answer, case-sensitive.
bool AnswerReportsError(std::string_view body);

// "Results: OK - 200": the status line as the window and the trace log show it.
std::string ResultsLine(std::string_view statusText, int statusCode);

// The results line of a transfer's answer. Any status but 200 that came through a proxy names
// that proxy, which may have given it itself (a 502 for a server it cannot reach).
std::string AnswerLine(const TransferOutcome& outcome);

// "Something bad happened: " + message: how a failure reads in the window and the trace log.
std::string FailureText(std::string_view message);

// The one line that sums up a JSON post: its failure text, or else its answer line.
std::string SummaryLine(const TransferOutcome& outcome);

// Whether any of a request reached the server, and so whether it may be sent again: "nothing
// was sent"; "the connection broke during the send: the server may have part or all of the
// data"; "the server accepted the data (status 200): do not send it again"; or what another
// answer means. `party` answered (the proxy: its own refusal); `what` was sent ("the data", "the
// notification"). What decides whether the server took it: the status alone (the JSON post: 200),
// or the answer too (the notification and the upload: a 200 whose answer holds no "Erreur"), which
// a failure that cut it short or left it unread leaves unknown.
enum class Verdict { ByStatus, ByAnswer };

std::string WhatReached(const SentSoFar& sent, int statusCode, Party party, std::string_view what,
                        Verdict verdict = Verdict::ByStatus);

// A failure's words followed by what reached the server, once.
std::string WithWhatReached(std::string_view error, const TransferOutcome& outcome,
                            std::string_view what, Verdict verdict = Verdict::ByStatus);

// Words that could not go into the logs, with why: "...; not logged: Cannot open file ...",
// unless they name that failure already.
std::string NotLogged(std::string_view words, std::string_view logFailure);

// The failure entry of an error that left a transfer, with `words` (the error's own and what
// they add), then the error again with those words, of the same kind (a file's, the client's),
// so that the window, the logs and the report all say the same. A log that cannot take the
// entry is named after the words. A stop passes unchanged, with no entry.
[[noreturn]] void FailTransfer(std::string_view title, const std::exception& error,
                               std::string words);

// A failure entry in the trace log, so the results file tells this run failed instead of
// keeping an older run's answer. A stop writes nothing here: its one entry is the run's, through
// TraceStop, once it knows how far every transfer in progress had gone.
void TraceFailure(std::string_view title, const std::exception& error);

// A stop's entry (`text`, or `shorter` where that does not fit): the run's last word. It is
// noted as written (StopRequest.h) whatever the files said, so that nobody writes it again with
// another phase; where the daily log could not take it, the results file says so after it.
// Throws TraceLogError as TraceLog does, once both files have had their chance.
void TraceStop(std::string_view title, std::string_view text, std::string_view shorter = {});

// Writes the answer's entries in order, each one even when one before it could not be logged,
// so that a log that can take them gets them all. The first failure's text, or empty.
std::string TraceAnswer(std::string_view title, std::initializer_list<std::string_view> bodies);

// The failure entry of a transfer whose outcome says why it failed. When the answer could not
// be logged (a log held by another program), the answer follows the failure in the entry, so
// the log that can take it holds both; a file without room for both gets the failure alone, so
// that no log ends with the answer and nothing after it. A stopped outcome writes nothing, as
// TraceFailure.
void TraceOutcomeFailure(std::string_view title, const TransferOutcome& outcome,
                         bool answerNotLogged);

}  // namespace tavrel
