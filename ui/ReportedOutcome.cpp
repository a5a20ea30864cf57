// The run's outcome as the places administrators look are told of it once the run is over.
#include "PlainText.h"
#include "RunOutcome.h"
#include "TForm1.h"

RunOutcome TForm1::runOutcome() const {
    RunOutcome outcome;
    // The command line's texts go into the journal's and the event log's sentences.
    outcome.message = EscapedControls(FStartUp.message).toStdString();
    outcome.maskedUrl = EscapedControls(FStartUp.shownUrl).toStdString();
    if (FExitCode == kExitCommandLineRefused) {
        // Started from the Start menu there are no arguments, by design: no failure of a run.
        outcome.kind = FStartUp.argumentCount == 0 ? RunOutcome::Kind::NoCommandLine
                                                   : RunOutcome::Kind::CommandLineRefused;
        outcome.text = EscapedControls(FStartUp.refusal).toStdString();
    } else if (FStopped) {
        outcome.kind = RunOutcome::Kind::Stopped;
        // After the transfer, the stop's entry says its outcome is the entry before: both.
        outcome.text = FollowedBy(FRunWords, FStopWords);
    } else {
        outcome.kind =
            FExitCode == kExitSuccess ? RunOutcome::Kind::Succeeded : RunOutcome::Kind::Failed;
        outcome.text = FRunWords;
    }
    return outcome;
}
