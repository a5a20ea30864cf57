#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "StatusLine.h"
#include "TransferOutcome.h"

namespace tavrel {

// A server tells of a failure by the word "Erreur" anywhere in its answer, case-sensitive.
bool AnswerReportsError(std::string_view body);

// The results line of a transfer's answer (ResultsLine), its route named unless it is a 200.
std::string AnswerLine(const TransferOutcome& outcome);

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

// The failure entry of an error that left a transfer, with `words` (the error's own and what
// they add), then the error again with those words, of the same kind (a file's, the client's),
// so that the window, the logs and the report all say the same. A log that cannot take the
// entry is named after the words. A stop passes unchanged, with no entry.
[[noreturn]] void FailTransfer(std::string_view title, const std::exception& error,
                               std::string words);

}  // namespace tavrel
