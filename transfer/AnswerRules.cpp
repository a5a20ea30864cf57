#include "AnswerRules.h"

#include "TraceLog.h"

namespace tavrel {

bool AnswerReportsError(std::string_view body) {
    return body.find("Erreur") != std::string_view::npos;
}

std::string ResultsLine(std::string_view statusText, int statusCode) {
    return "Results: " + std::string(statusText) + " - " + std::to_string(statusCode);
}

std::string FailureText(std::string_view message) {
    return "Something bad happened: " + std::string(message);
}

std::string FailureAfterAnswer(int statusCode, std::string_view statusText,
                               std::string_view error) {
    std::string text = "the server answered " + std::to_string(statusCode);
    if (!statusText.empty()) {
        text += ' ';
        text += statusText;
    }
    return text + ", then: " + std::string(error);
}

std::string SummaryLine(const TransferOutcome& outcome) {
    return outcome.error.empty() ? ResultsLine(outcome.statusText, outcome.statusCode)
                                 : FailureText(outcome.error);
}

void TraceFailure(std::string_view title, const std::exception& error) {
    TraceLog(title, FailureText(error.what()));
}

}  // namespace tavrel
