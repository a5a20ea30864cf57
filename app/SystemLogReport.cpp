// What every system's report of an outcome shares: the event IDs, the priorities, the line and
// what standard error says.
#include "SystemLogReport.h"

#include <mutex>

#include "ControlEscape.h"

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
        case RunOutcome::Kind::NoCommandLine:
            return tavrel::LinePriority::Error;
        case RunOutcome::Kind::Stopped:
            return tavrel::LinePriority::Warning;
        case RunOutcome::Kind::Succeeded:
            break;
    }
    return tavrel::LinePriority::Info;
}

std::string OutcomeLine(const RunOutcome& outcome) {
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
            sentence = outcome.maskedUrl.empty()
                           ? std::string("The command line was refused, so the run did not start")
                           : "The command line was refused, so the run \"" + outcome.message +
                                 "\" to " + outcome.maskedUrl + " did not start";
            break;
        case RunOutcome::Kind::NoCommandLine:
            sentence = "Started without a command line, for the manual commands";
            break;
    }
    if (!outcome.exitWords.empty()) {
        sentence += " (" + outcome.exitWords + ")";
    }
    // One line, wherever it goes: a line break of the words is shown as its escape.
    return outcome.text.empty() ? sentence : sentence + ": " + tavrel::EscapeControls(outcome.text);
}

std::vector<std::string> EventStrings(const RunOutcome& outcome) {
    return {tavrel::EscapeControls(outcome.text), outcome.message, outcome.maskedUrl,
            outcome.exitWords};
}

std::vector<ErrorLine> OutcomeLines(const RunOutcome& outcome, tavrel::StandardErrorReader reader,
                                    const std::vector<std::string>& held) {
    std::vector<ErrorLine> lines;
    if (reader == tavrel::StandardErrorReader::Later) {
        // Quiet when it worked: a scheduler mails whatever a run writes there.
        if (outcome.kind == RunOutcome::Kind::Succeeded) {
            return lines;
        }
        for (const std::string& notice : held) {
            lines.push_back({tavrel::LinePriority::Notice, notice});
        }
    }
    lines.push_back({OutcomePriority(outcome.kind), OutcomeLine(outcome)});
    return lines;
}

namespace {

std::mutex heldLock;

std::vector<std::string>& Held() {
    static std::vector<std::string> held;
    return held;
}

}  // namespace

void SayNotice(const std::string& text) {
    if (tavrel::StandardErrorReaderNow() != tavrel::StandardErrorReader::Later) {
        tavrel::WriteStandardError(tavrel::LinePriority::Notice, text);
        return;
    }
    const std::lock_guard<std::mutex> guard(heldLock);
    Held().push_back(text);
}

void ReportOutcome(const RunOutcome& outcome) noexcept {
    ReportToSystemLog(outcome);
    try {
        std::vector<std::string> held;
        {
            const std::lock_guard<std::mutex> guard(heldLock);
            held = Held();
        }
        for (const ErrorLine& line :
             OutcomeLines(outcome, tavrel::StandardErrorReaderNow(), held)) {
            tavrel::WriteStandardError(line.priority, line.text);
        }
    } catch (...) {
        // Never a failure of the run.
    }
}
