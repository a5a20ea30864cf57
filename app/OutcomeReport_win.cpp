// The outcome on Windows: one event in the Application log under the source "ProjectTavrel",
// with the outcome's words, the message and the URL as its insertion strings. The program's
// message table (EventMessages.mc) words it; the installer registers the source with it.
#include <windows.h>

#include <QString>

#include "EventMessages.h"
#include "OutcomeReport.h"

static_assert(TAVREL_EVENT_SUCCEEDED == kEventSucceeded && TAVREL_EVENT_FAILED == kEventFailed &&
                  TAVREL_EVENT_STOPPED == kEventStopped &&
                  TAVREL_EVENT_COMMAND_LINE_REFUSED == kEventCommandLineRefused &&
                  TAVREL_EVENT_NO_COMMAND_LINE == kEventNoCommandLine,
              "the message table words the events the program reports");

namespace {

// ReportEventW refuses an insertion string longer than 31,839 characters.
constexpr qsizetype kMaxInsertion = 31000;

std::wstring Insertion(const std::string& text) {
    return QString::fromStdString(text).left(kMaxInsertion).toStdWString();
}

WORD EventType(RunOutcome::Kind kind) {
    switch (OutcomePriority(kind)) {
        case tavrel::LinePriority::Error:
            return EVENTLOG_ERROR_TYPE;
        case tavrel::LinePriority::Warning:
            return EVENTLOG_WARNING_TYPE;
        case tavrel::LinePriority::Notice:
        case tavrel::LinePriority::Info:
            break;
    }
    return EVENTLOG_INFORMATION_TYPE;
}

}  // namespace

void ReportOutcome(const RunOutcome& outcome) noexcept {
    try {
        // Unregistered (a run from the zip), the source still reports; Event Viewer then shows
        // the insertion strings without the message table's sentence.
        HANDLE source = RegisterEventSourceW(nullptr, L"ProjectTavrel");
        if (source == nullptr) {
            return;
        }
        const std::wstring text = Insertion(outcome.text);
        const std::wstring message = Insertion(outcome.message);
        const std::wstring url = Insertion(outcome.maskedUrl);
        LPCWSTR strings[] = {text.c_str(), message.c_str(), url.c_str()};
        ReportEventW(source, EventType(outcome.kind), 0, EventId(outcome.kind), nullptr, 3, 0,
                     strings, nullptr);
        DeregisterEventSource(source);
    } catch (...) {
        // Never a failure of the run.
    }
}
