// Stop requests on Windows: the console's control events. A program without a console never
// receives them; the window's log-off and close messages come through RequestStop instead.
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "StopRequest.h"
#include "StopRequestPlatform.h"
#include "TemporaryFileCleanup.h"

namespace tavrel {
namespace {

// What a process ended by Ctrl+C returns (STATUS_CONTROL_C_EXIT).
constexpr UINT kInterruptedExitCode = 0xC000013A;
// The system ends a process this long after a close, log-off or shutdown event at the latest;
// the handler waits a little less for the stop's entry.
constexpr DWORD kLastWordsMs = 4500;

std::atomic<const char*> recordedName{nullptr};
std::atomic<bool> byConsoleEvent{false};
std::atomic<bool> asOutcomes{false};
HANDLE wakeEvent = nullptr;

const char* EventName(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
            return "Ctrl+C";
        case CTRL_BREAK_EVENT:
            return "Ctrl+Break";
        case CTRL_CLOSE_EVENT:
            return "the console closing";
        case CTRL_LOGOFF_EVENT:
            return "a log-off";
        case CTRL_SHUTDOWN_EVENT:
            return "a shutdown";
        default:
            return "a console event";
    }
}

bool Record(const char* name) {
    const char* expected = nullptr;
    if (!recordedName.compare_exchange_strong(expected, name)) {
        return false;
    }
    if (wakeEvent != nullptr) {
        SetEvent(wakeEvent);
    }
    return true;
}

// Runs on a thread of its own.
BOOL WINAPI OnConsoleEvent(DWORD type) {
    if (asOutcomes.load() && Record(EventName(type))) {
        byConsoleEvent = true;
        if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) {
            // The process ends when this returns: the program logs the stop and exits first.
            Sleep(kLastWordsMs);
        }
        return TRUE;
    }
    RemoveTemporaryFilesNow();
    return FALSE;
}

void InstallHandlers() {
    wakeEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace

namespace platform {

const char* RecordedStopName() {
    return recordedName.load();
}

void RecordStop(const char* name) {
    Record(name);
}

void Install() {
    InstallHandlers();
}

void TakeAsOutcomes() {
    asOutcomes = true;
}

std::intptr_t WakeHandle() {
    return reinterpret_cast<std::intptr_t>(wakeEvent);
}

void ForgetStop() {
    recordedName = nullptr;
    byConsoleEvent = false;
    if (wakeEvent != nullptr) {
        ResetEvent(wakeEvent);
    }
}

}  // namespace platform

void EndByStop() {
    std::fflush(nullptr);
    ExitProcess(byConsoleEvent.load() ? kInterruptedExitCode : 1);
}

}  // namespace tavrel
