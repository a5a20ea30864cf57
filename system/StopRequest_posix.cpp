// Stop requests on POSIX systems: SIGTERM, SIGINT and SIGHUP.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "LauncherHandOver.h"
#include "StopRequest.h"
#include "StopRequestPlatform.h"
#include "TemporaryFileCleanup.h"

namespace tavrel {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Where the run stands, in one word that a handler on any thread and the program agree on:
// no stop yet, a stop recorded (its name), or closed (the run's work is over).
const char kClosedMark = 0;
const char* const kClosed = &kClosedMark;
std::atomic<const char*> state{nullptr};
std::atomic<bool> asOutcomes{false};
// When the first stop came (monotonic, in ms; 0 until the handler that records it says) and
// which process sent it (0: the kernel, a terminal's Ctrl+C or hang-up).
std::atomic<long long> firstAtMs{0};
std::atomic<pid_t> firstSender{0};
// Written by the handler, read by the program's event loop.
int wakePipe[2] = {-1, -1};

static_assert(std::atomic<const char*>::is_always_lock_free, "the handler records the stop");
static_assert(std::atomic<long long>::is_always_lock_free, "the handler reads the first stop");

const char* const kSignalNames[] = {"SIGTERM", "SIGINT", "SIGHUP"};

const char* SignalName(int signalNumber) {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (kSignals[i] == signalNumber) {
            return kSignalNames[i];
        }
    }
    return "a signal";
}

// The signal a recorded name stands for; 0 for a stop that came another way.
int SignalNumber(const char* name) {
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (kSignalNames[i] == name) {
            return kSignals[i];
        }
    }
    return 0;
}

long long NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A signal sent by a process names it; one the kernel sends (a terminal's keys) names none.
pid_t SenderOf(const siginfo_t* info) {
    return info != nullptr && info->si_code <= 0 ? info->si_pid : 0;
}

void Wake() {
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        // A full pipe already holds a wake-up: nothing is lost.
        [[maybe_unused]] const ssize_t ignored = write(wakePipe[1], &byte, 1);
    }
}

// Records the first stop; false when one came before or the run is closed (`before` says which).
bool Record(const char* name, pid_t sender, const char*& before) {
    before = nullptr;
    if (!state.compare_exchange_strong(before, name)) {
        return false;
    }
    firstSender = sender;
    firstAtMs = NowMs();
    Wake();
    return true;
}

// Whether a request that comes after the first one is part of the same stop. One whose first is
// being recorded this very moment (on another thread) is.
bool JoinsTheFirst(pid_t sender) {
    const long long first = firstAtMs.load();
    if (first == 0) {
        return true;
    }
    const long long since = NowMs() - first;
    return since < kSameStopMs ||
           (sender != 0 && sender == firstSender.load() && since < kSameSenderMs);
}

void OnStopSignal(int signalNumber, siginfo_t* info, void*) {
    const int savedErrno = errno;
    if (asOutcomes.load()) {
        const char* before = nullptr;
        if (Record(SignalName(signalNumber), SenderOf(info), before) ||
            (before != kClosed && JoinsTheFirst(SenderOf(info)))) {
            errno = savedErrno;
            return;
        }
    }
    // Not taken as an outcome, asked a second time, or the run's work is over: end now, leaving
    // no temporary file.
    RemoveTemporaryFilesNow();
    // The signal is blocked while its handler runs: raised again with the default action, it
    // ends the process as soon as the handler returns, and the parent sees it killed by it.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
    errno = savedErrno;
}

// A descriptor of the pipe above the standard streams: started with one of them closed, the
// pipe would take its number, and whatever is written to standard error would land in it.
int AboveStandardStreams(int fd) {
    if (fd > STDERR_FILENO) {
        return fd;
    }
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) {
        return fd;
    }
    close(fd);
    return moved;
}

void InstallHandlers() {
    // A write to a pipe or socket whose reader has gone (standard error piped to a log shipper
    // that died) is an error the write reports, never the end of the run; so is a write past a
    // file-size limit (ulimit -f, LimitFSIZE=), which then fails and is cut back as on a full
    // disk.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    int ends[2] = {-1, -1};
    if (pipe(ends) == 0) {
        wakePipe[0] = AboveStandardStreams(ends[0]);
        wakePipe[1] = AboveStandardStreams(ends[1]);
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
        action.sa_sigaction = OnStopSignal;
        sigemptyset(&action.sa_mask);
        for (const int other : kSignals) {
            sigaddset(&action.sa_mask, other);
        }
        action.sa_flags = SA_RESTART | SA_SIGINFO;
        sigaction(signalNumber, &action, nullptr);
    }
}

// The launcher blocked the stop signals before anything else ran and said which in the
// environment: a signal that came meanwhile waits, pending, and is delivered now.
void LetHeldSignalsThrough() {
    const char* held = std::getenv(kHeldSignalsVariable);
    if (held == nullptr) {
        return;
    }
    sigset_t set;
    sigemptyset(&set);
    for (const char* at = held; *at != '\0';) {
        char* end = nullptr;
        const long number = std::strtol(at, &end, 10);
        if (end == at) {
            break;
        }
        for (const int signalNumber : kSignals) {
            if (number == signalNumber) {
                sigaddset(&set, signalNumber);
            }
        }
        at = *end == ',' ? end + 1 : end;
    }
    // Nothing the program starts is to take this for its own.
    unsetenv(kHeldSignalsVariable);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace

namespace platform {

const char* RecordedStopName() {
    const char* name = state.load();
    return name == kClosed ? nullptr : name;
}

void RecordStop(const char* name) {
    const char* before = nullptr;
    Record(name, 0, before);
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
    LetHeldSignalsThrough();
}

std::intptr_t WakeHandle() {
    return wakePipe[0];
}

void ForgetStop() {
    state = nullptr;
    firstAtMs = 0;
    firstSender = 0;
    char drain[64];
    while (wakePipe[0] >= 0 && read(wakePipe[0], drain, sizeof drain) > 0) {
    }
}

}  // namespace platform

std::string StopEndWords() {
    const int signalNumber = SignalNumber(state.load());
    if (signalNumber == 0) {
        return "exit code 1";
    }
    return std::string("ended by ") + state.load();
}

void EndByStop() {
    std::fflush(nullptr);
    const int signalNumber = SignalNumber(state.load());
    if (signalNumber != 0) {
        signal(signalNumber, SIG_DFL);
        // Let through, whatever the mask says, so that the process ends by it.
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signalNumber);
        sigprocmask(SIG_UNBLOCK, &set, nullptr);
        raise(signalNumber);
        _exit(128 + signalNumber);
    }
    _exit(1);
}

}  // namespace tavrel
