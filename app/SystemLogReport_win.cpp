// The outcome on Windows: one event in the Application log under the source "ProjectTavrel",
// with the outcome's words, the message, the URL and how the process ends as its insertion
// strings. The program's message table (EventMessages.mc) words it; the installer registers the
// source with it.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EventMessages.h"
#include "SystemLogReport.h"

static_assert(TAVREL_EVENT_SUCCEEDED == kEventSucceeded && TAVREL_EVENT_FAILED == kEventFailed &&
                  TAVREL_EVENT_STOPPED == kEventStopped &&
                  TAVREL_EVENT_COMMAND_LINE_REFUSED == kEventCommandLineRefused &&
                  TAVREL_EVENT_NO_COMMAND_LINE == kEventNoCommandLine,
              "the message table words the events the program reports");

namespace {

// ReportEventW refuses an insertion string longer than 31,839 characters.
constexpr std::size_t kMaxInsertion = 31000;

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

std::wstring EventString(const std::string& text) {
    // The program's own words are UTF-8; an answer that is not was written in the server's
    // code page, read here in the system's, as Event Viewer's readers expect.
    const int size = static_cast<int>(std::min<std::size_t>(text.size(), 1u << 30));
    UINT codePage = CP_UTF8;
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (length == 0 && size > 0) {
        codePage = CP_ACP;
        length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    }
    std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
    if (length > 0) {
        MultiByteToWideChar(codePage, codePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, text.data(),
                            size, wide.data(), length);
    }
    if (wide.size() > kMaxInsertion) {
        wide.resize(kMaxInsertion);
    }
    return wide;
}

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
            inserted.push_back(EventString(text));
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
