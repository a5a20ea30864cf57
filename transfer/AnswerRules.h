#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "TransferOutcome.h"

namespace tavrel {

// A server tells of a failure by the word "Erreur" anywhere in its answer, case-sensitive.
bool AnswerReportsError(std::string_view body);

// "Results: OK - 200": the status line as the window and the trace log show it.
std::string ResultsLine(std::string_view statusText, int statusCode);

// "Something bad happened: " + message: how a failure reads in the window and the trace log.
std::string FailureText(std::string_view message);

// "the server answered 200 OK, then: " + error: a failure that came after a status line had been
// read, so that nobody takes it for a request the server never saw and sends the data again.
std::string FailureAfterAnswer(int statusCode, std::string_view statusText, std::string_view error);

// The one line that sums up a JSON post: its failure text, or else its results line.
std::string SummaryLine(const TransferOutcome& outcome);

// A failure entry in the trace log, so the results file tells this run failed instead of
// keeping an older run's answer.
void TraceFailure(std::string_view title, const std::exception& error);

}  // namespace tavrel
