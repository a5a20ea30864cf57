// What every system's report of an outcome shares: the event IDs, the priorities and the words.
#include "SystemLogReport.h"

unsigned EventId(RunOutcome::Kind kind) {
    switch (kind) {
        case RunOutcome::Kind::Succeeded:
            return kEventSucceeded;
        case RunOutcome::Kind::Failed:
            return kEventFailed;
        case RunOutcome::Kind::Stopped:
            return kEventStopped;
        case RunOutcome::Kind::CommandLineRefused:
            return kEventCommandLineRefused;
        case RunOutcome::Kind::NoCommandLine:
            break;
    }
    return kEventNoCommandLine;
}

tavrel::LinePriority OutcomePriority(RunOutcome::Kind kind) {
    switch (kind) {
        case RunOutcome::Kind::Failed:
        case RunOutcome::Kind::CommandLineRefused:
            return tavrel::LinePriority::Error;
        case RunOutcome::Kind::Stopped:
            return tavrel::LinePriority::Warning;
        case RunOutcome::Kind::Succeeded:
        case RunOutcome::Kind::NoCommandLine:
            break;
    }
    return tavrel::LinePriority::Info;
}

std::string JournalText(const RunOutcome& outcome) {
    // The sentences of EventMessages.mc, which say the same in Event Viewer.
    const std::string run = "The run \"" + outcome.message + "\" to " + outcome.maskedUrl;
    std::string sentence;
    switch (outcome.kind) {
        case RunOutcome::Kind::Succeeded:
            sentence = run + " succeeded";
            break;
        case RunOutcome::Kind::Failed:
            sentence = run + " failed";
            break;
        case RunOutcome::Kind::Stopped:
            sentence = run + " was stopped";
            break;
        case RunOutcome::Kind::CommandLineRefused:
            sentence = "The command line was refused, so the run did not start";
            break;
        case RunOutcome::Kind::NoCommandLine:
            sentence = "Started without a command line, for the manual commands";
            break;
    }
    return outcome.text.empty() ? sentence : sentence + ": " + outcome.text;
}
