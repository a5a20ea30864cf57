// Stop requests on Windows: the console's control events, and a close request waiting while the
// window's thread is busy. A program without a console never receives console events; the
// window's log-off message comes through RequestStop instead.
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

// Where the run stands, in one word that the handler threads and the program agree on: no stop
// yet, a stop recorded (its name), or closed (the run's work is over).
const char kClosedMark = 0;
const char* const kClosed = &kClosedMark;
std::atomic<const char*> state{nullptr};
std::atomic<bool> asOutcomes{false};
// When the first stop came (GetTickCount64; 0 until its handler says).
std::atomic<ULONGLONG> firstAt{0};
HANDLE wakeEvent = nullptr;

const char* const kConsoleEventNames[] = {"Ctrl+C",    "Ctrl+Break", "the console closing",
                                          "a log-off", "a shutdown", "a console event"};

const char* EventName(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
            return kConsoleEventNames[0];
        case CTRL_BREAK_EVENT:
            return kConsoleEventNames[1];
        case CTRL_CLOSE_EVENT:
            return kConsoleEventNames[2];
        case CTRL_LOGOFF_EVENT:
            return kConsoleEventNames[3];
        case CTRL_SHUTDOWN_EVENT:
            return kConsoleEventNames[4];
        default:
            return kConsoleEventNames[5];
    }
}

bool ByConsoleEvent(const char* name) {
    for (const char* event : kConsoleEventNames) {
        if (event == name) {
            return true;
        }
    }
    return false;
}

// Records the first stop; false when one came before or the run is closed (`before` says which).
bool Record(const char* name, const char*& before) {
    before = nullptr;
    if (!state.compare_exchange_strong(before, name)) {
        return false;
    }
    firstAt = GetTickCount64();
    if (wakeEvent != nullptr) {
        SetEvent(wakeEvent);
    }
    return true;
}

// Whether an event that comes after the first stop is part of it (a console's Ctrl+C reaching
// every process attached to it, then its closing). One whose first is being recorded this very
// moment (on another thread) is.
bool JoinsTheFirst() {
    const ULONGLONG first = firstAt.load();
    return first == 0 || GetTickCount64() - first < static_cast<ULONGLONG>(kSameStopMs);
}

// A close request (taskkill without /F posts WM_CLOSE to the program's windows) that waits in
// the queue of this thread while it reads the data file or sends it: a stop like the console's,
// which the work in progress answers at once instead of once it is over. Only posted messages
// are looked at, so nothing is handled from here.
bool CloseRequestWaits() {
    MSG message;
    return PeekMessageW(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE | PM_QS_POSTMESSAGE) !=
           0;
}

// Runs on a thread of its own.
BOOL WINAPI OnConsoleEvent(DWORD type) {
    const char* before = nullptr;
    if (asOutcomes.load() &&
        (Record(EventName(type), before) || (before != kClosed && JoinsTheFirst()))) {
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
    const char* name = state.load();
    if (name == nullptr && asOutcomes.load() && CloseRequestWaits()) {
        RecordStop("a close request");
        name = state.load();
    }
    return name == kClosed ? nullptr : name;
}

void RecordStop(const char* name) {
    const char* before = nullptr;
    Record(name, before);
}

bool Close() {
    const char* expected = nullptr;
    return state.compare_exchange_strong(expected, kClosed) || expected == kClosed;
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
    state = nullptr;
    firstAt = 0;
    if (wakeEvent != nullptr) {
        ResetEvent(wakeEvent);
    }
}

}  // namespace platform

std::string StopEndWords() {
    return ByConsoleEvent(state.load()) ? "exit code 0xC000013A" : "exit code 1";
}

void EndByStop() {
    std::fflush(nullptr);
    ExitProcess(ByConsoleEvent(state.load()) ? kInterruptedExitCode : 1);
}

}  // namespace tavrel
