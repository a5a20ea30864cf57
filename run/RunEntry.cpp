// The run's words: the stop's one entry and the outcome reported beside the logs, both decided
// here from the run's plain values.
#include "ControlEscape.h"
#include "Run.h"
#include "StopRequest.h"
#include "TraceEntries.h"

namespace {
// The command line's texts go into the journal's and the event log's sentences.
std::string Escaped(const QString& text) {
    return tavrel::EscapeControls(text.toStdString());
}
}  // namespace

bool Run::entryWanted() const {
    // A refused command line writes nothing, stopped or not, unless a manual transfer had begun
    // writing in the logs: then they must tell how it ended.
    return accepted_ || logsTouched_;
}

void Run::writeEntry(const std::string& by) {
    if (entryWritten_) {
        return;
    }
    entryWritten_ = true;
    StopPicture picture;
    picture.outcomeLogged = outcomeLogged_;
    picture.outcome = lastSummary_;
    const Frame* phased = nullptr;
    for (const Frame& frame : frames_) {
        if (phased == nullptr && frame.sent.stage != tavrel::SentSoFar::Stage::Nothing) {
            phased = &frame;
            picture.sent = frame.sent;
        } else if (frame.kind == Kind::Upload) {
            ++picture.abandonedUploads;
        } else {
            ++picture.abandonedOthers;
        }
    }
    // Its title is the run's, or that of the transfer it tells of.
    const std::string title = phased != nullptr ? phased->title
                              : frames_.empty() ? parameters_.message.toStdString()
                                                : frames_.front().title;
    if (!entryWanted()) {
        return;
    }
    entryWords_ = tavrel::FailureText(StopWords(by, picture));
    try {
        tavrel::TraceStop(title, entryWords_);
    } catch (const std::exception& error) {
        // The outcome's report then says where the entry could not go.
        entryWords_ = tavrel::NotLogged(entryWords_, error.what());
    }
}

RunOutcome Run::outcome() const {
    RunOutcome outcome;
    if (parameters_.complete) {
        outcome.message = Escaped(parameters_.message);
        outcome.maskedUrl = Escaped(parameters_.shownUrl);
    }
    // The process ends by the stop's signal where one came; otherwise by its exit code.
    outcome.exitWords = stopped_ && tavrel::StopRequested()
                            ? tavrel::StopEndWords()
                            : "exit code " + std::to_string(exitCode_);
    if (exitCode_ == kExitCommandLineRefused) {
        // Started from the Start menu there are no arguments, by design: no failure of a run.
        outcome.kind = parameters_.argumentCount == 0 ? RunOutcome::Kind::NoCommandLine
                                                      : RunOutcome::Kind::CommandLineRefused;
        outcome.text = Escaped(parameters_.refusal);
        // The run never started: nothing can have reached the server.
        outcome.text += "; nothing was sent";
        return outcome;
    }
    if (stopped_) {
        outcome.kind = RunOutcome::Kind::Stopped;
        // The stop's entry names the outcome it leaves standing, if any.
        outcome.text = entryWords_.empty() ? runWords_ : entryWords_;
    } else {
        outcome.kind =
            exitCode_ == kExitSuccess ? RunOutcome::Kind::Succeeded : RunOutcome::Kind::Failed;
        outcome.text = FollowedBy(runWords_, entryWords_);
    }
    return outcome;
}
