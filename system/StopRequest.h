#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tavrel {

// Where the run stood when a stop came, which tells whether the server may have the data.
enum class StopPhase { BeforeTransfer, DuringTransfer, AfterTransfer };

// The work in progress was abandoned because a stop was requested. The message is the reason
// an entry gives: "stopped by SIGTERM before the transfer: nothing was sent".
class StopError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Installs, once, the handlers of the stop requests the system can send: SIGTERM, SIGINT and
// SIGHUP (only those still at their default action: a SIGHUP that nohup ignores stays ignored);
// on Windows, the console's control events. Until stops are taken as outcomes, a stop removes
// the temporary files being written and ends the process at once by that signal. On POSIX it
// also ignores SIGPIPE and SIGXFSZ, so that a dead pipe and a file-size limit are write errors,
// never the end of the run.
void InstallStopHandlers();

// From now on a first stop request is only recorded, and the wake handle is signalled, so that
// the program ends the work in progress, logs the stop and then ends by the same signal
// (EndByStop). A request that comes within kSameStopMs of the first, or (POSIX) from the same
// process as the first within kSameSenderMs, is part of the same stop (timeout signals the run,
// then its whole process group) and changes nothing; any other second request ends the process
// at once. Signals that the launcher held back since the process began (Launcher_posix.cpp) are
// let through now, so that a stop from the first instant is taken as this one.
void TakeStopsAsOutcomes();

// How close two requests must be to count as one stop.
constexpr int kSameStopMs = 1000;
constexpr int kSameSenderMs = 5000;

// The run's outcome is logged and nothing more will be written: from now on a first stop ends
// the process at once by its signal. False when a stop came before, which the caller still
// answers (its entry, then EndByStop).
bool CloseStopRequests();

// What the program watches to learn of a stop: the read end of a pipe on POSIX (readable once a
// stop came), an event object on Windows (set once a stop came).
std::intptr_t StopWakeHandle();

// Records a stop that came another way than a signal (a close request, a log-off), as a first
// signal would. `name` must live as long as the program ("a close request").
void RequestStop(const char* name);

bool StopRequested();
// "SIGTERM", "SIGINT", "SIGHUP", "Ctrl+C", "a log-off", "a close request"...
std::string StopName();

// How the stop ends the process, as the words that report it say: "ended by SIGTERM", "exit code
// 0xC000013A" (a console event on Windows), "exit code 1" (a stop that came as a message).
std::string StopEndWords();

// The error for a stop at this phase: by the recorded stop, or by `by` ("a close request").
StopError MakeStopError(StopPhase phase);
StopError MakeStopError(StopPhase phase, const std::string& by);
// Throws MakeStopError(phase) when a stop was requested.
void ThrowIfStopRequested(StopPhase phase);

// The stop's entry has been written: nothing more needs saying before the end.
void NoteStopLogged();
bool StopLogged();

// Ends the process as the stop asks: by the same signal, so that `timeout` and shells see the
// run killed by it; on Windows with the exit code of a console interrupt, or 1 for a stop that
// came as a message.
[[noreturn]] void EndByStop();

namespace seams {
// Forgets a recorded stop, for tests that request one in-process.
void ClearStopRequest();
}  // namespace seams

}  // namespace tavrel
