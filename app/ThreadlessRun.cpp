#include "ThreadlessRun.h"

#include <exception>
#include <stdexcept>

#include "ControlEscape.h"
#include "Run.h"
#include "TraceEntries.h"

RunOutcome ThreadlessRunOutcome(const StartUpParameters& parameters, const std::string& reason,
                                int& exitCode) {
    RunOutcome outcome;
    if (parameters.complete) {
        // The command line's texts go into the journal's and the event log's sentences.
        outcome.message = tavrel::EscapeControls(parameters.message.toStdString());
        outcome.maskedUrl = tavrel::EscapeControls(parameters.shownUrl.toStdString());
    }
    if (!parameters.complete || !parameters.refusal.isEmpty()) {
        outcome.kind = parameters.argumentCount == 0 ? RunOutcome::Kind::NoCommandLine
                                                     : RunOutcome::Kind::CommandLineRefused;
        // As the run words a refusal: it never started, so nothing can have reached the server.
        outcome.text =
            tavrel::EscapeControls(parameters.refusal.toStdString()) + "; nothing was sent";
        exitCode = Run::kExitCommandLineRefused;
    } else {
        // No transfer began: the entry says so, as every failure before the first byte does.
        const std::runtime_error error("cannot start a thread: " + reason + "; nothing was sent");
        outcome.kind = RunOutcome::Kind::Failed;
        try {
            outcome.text = tavrel::TraceFailure(parameters.message.toStdString(), error.what());
        } catch (const std::exception& logError) {
            outcome.text = tavrel::NotLogged(tavrel::FailureEntry(error.what()), logError.what());
        }
        exitCode = Run::kExitTransferFailed;
    }
    outcome.exitWords = "exit code " + std::to_string(exitCode);
    return outcome;
}
