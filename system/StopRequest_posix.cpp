// Stop requests on POSIX systems: SIGTERM, SIGINT and SIGHUP.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "StopRequest.h"
#include "StopRequestPlatform.h"
#include "TemporaryFileCleanup.h"

namespace tavrel {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<const char*> recordedName{nullptr};
std::atomic<int> recordedSignal{0};
std::atomic<bool> asOutcomes{false};
// Written by the handler, read by the program's event loop.
int wakePipe[2] = {-1, -1};

static_assert(std::atomic<const char*>::is_always_lock_free, "the handler records the stop");

const char* SignalName(int signalNumber) {
    switch (signalNumber) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

void Wake() {
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up: nothing is lost.
        [[maybe_unused]] const ssize_t ignored = write(wakePipe[1], &byte, 1);
    }
}

bool Record(const char* name, int signalNumber) {
    const char* expected = nullptr;
    if (!recordedName.compare_exchange_strong(expected, name)) {
        return false;
    }
    recordedSignal = signalNumber;
    Wake();
    return true;
}

void OnStopSignal(int signalNumber) {
    const int savedErrno = errno;
    if (asOutcomes.load() && Record(SignalName(signalNumber), signalNumber)) {
        errno = savedErrno;
        return;
    }
    // Not taken as an outcome, or asked a second time: end now, leaving no temporary file.
    RemoveTemporaryFilesNow();
    // The signal is blocked while its handler runs: raised again with the default action, it
    // ends the process as soon as the handler returns, and the parent sees it killed by it.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
    errno = savedErrno;
}

void InstallHandlers() {
    if (pipe(wakePipe) == 0) {
        for (const int fd : wakePipe) {
            fcntl(fd, F_SETFD, FD_CLOEXEC);
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
    }
    for (const int signalNumber : kSignals) {
        struct sigaction current {};
        if (sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO)) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        for (const int other : kSignals) {
            sigaddset(&action.sa_mask, other);
        }
        action.sa_flags = SA_RESTART;
        sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace

namespace platform {

const char* RecordedStopName() {
    return recordedName.load();
}

void RecordStop(const char* name) {
    Record(name, 0);
}

void Install() {
    InstallHandlers();
}

void TakeAsOutcomes() {
    asOutcomes = true;
}

std::intptr_t WakeHandle() {
    return wakePipe[0];
}

void ForgetStop() {
    recordedName = nullptr;
    recordedSignal = 0;
    char drain[64];
    while (wakePipe[0] >= 0 && read(wakePipe[0], drain, sizeof drain) > 0) {
    }
}

}  // namespace platform

void EndByStop() {
    std::fflush(nullptr);
    const int signalNumber = recordedSignal.load();
    if (signalNumber != 0) {
        signal(signalNumber, SIG_DFL);
        raise(signalNumber);
        _exit(128 + signalNumber);
    }
    _exit(1);
}

}  // namespace tavrel
