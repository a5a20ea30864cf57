// The parts of stop handling that are the same on every system.
#include "StopRequest.h"

#include <atomic>
#include <mutex>

#include "StopRequestPlatform.h"

namespace tavrel {

namespace {

std::atomic<bool> logged{false};

}  // namespace

// A concurrent caller waits in call_once until Install has returned, so none goes on with a
// half-made wake handle.
void InstallStopHandlers() {
    static std::once_flag installed;
    std::call_once(installed, platform::Install);
}

void TakeStopsAsOutcomes() {
    // The handlers must be in place first: on POSIX TakeAsOutcomes unblocks the signals held back,
    // and a pending SIGTERM would otherwise meet the default action and kill the process.
    InstallStopHandlers();
    platform::TakeAsOutcomes();
}

std::intptr_t StopWakeHandle() {
    InstallStopHandlers();
    return platform::WakeHandle();
}

bool StopRequested() {
    return platform::RecordedStopName() != nullptr;
}

std::string StopName() {
    const char* name = platform::RecordedStopName();
    return name != nullptr ? name : "";
}

void RequestStop(const char* name) {
    platform::RecordStop(name);
}

// On POSIX, closing with no stop recorded leaves StopRequested false, since RecordedStopName reads
// the closed mark as null.
bool CloseStopRequests() {
    InstallStopHandlers();
    return platform::Close();
}

StopError MakeStopError(StopPhase phase) {
    return MakeStopError(phase, StopName());
}

StopError MakeStopError(StopPhase phase, const std::string& by) {
    const std::string what = "stopped by " + by;
    switch (phase) {
        case StopPhase::BeforeTransfer:
            return StopError(what + " before the transfer: nothing was sent");
        case StopPhase::DuringTransfer:
            return StopError(what + " during the transfer: the server may have part or all of it");
        case StopPhase::AfterTransfer:
            break;
    }
    return StopError(what + " after the transfer had ended; its outcome is the entry before");
}

void ThrowIfStopRequested(StopPhase phase) {
    // The throw does not use up the recorded stop, so a later check throws again.
    if (StopRequested()) {
        throw MakeStopError(phase);
    }
}

void NoteStopLogged() {
    logged = true;
}

bool StopLogged() {
    return logged;
}

namespace seams {

// The handlers stay installed: call_once does not run Install a second time.
void ClearStopRequest() {
    platform::ForgetStop();
    logged = false;
}

}  // namespace seams

}  // namespace tavrel
