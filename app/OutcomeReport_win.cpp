// The outcome on Windows: one event in the Application log under the source "ProjectTavrel",
// with the outcome's words, the message, the URL and how the process ends as its insertion
// strings. The program's
// message table (EventMessages.mc) words it; the installer registers the source with it.
#include <windows.h>

#include <QString>
#include <vector>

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

void ReportToSystemLog(const RunOutcome& outcome) noexcept {
    try {
        // Unregistered (a run from the zip), the source still reports; Event Viewer then shows
        // the insertion strings without the message table's sentence.
        HANDLE source = RegisterEventSourceW(nullptr, L"ProjectTavrel");
        if (source == nullptr) {
            return;
        }
        std::vector<std::wstring> inserted;
        for (const std::string& text : EventStrings(outcome)) {
            inserted.push_back(Insertion(text));
        }
        std::vector<LPCWSTR> strings;
        for (const std::wstring& text : inserted) {
            strings.push_back(text.c_str());
        }
        ReportEventW(source, EventType(outcome.kind), 0, EventId(outcome.kind), nullptr,
                     static_cast<WORD>(strings.size()), 0, strings.data(), nullptr);
        DeregisterEventSource(source);
    } catch (...) {
        // Never a failure of the run.
    }
}
