#pragma once

#include <string>
#include <vector>

#include "RunOutcome.h"
#include "StandardError.h"

// The Application log's event IDs under the source "ProjectTavrel", one per kind of outcome. The
// message table (EventMessages.mc) words each event under the same number.
inline constexpr unsigned kEventSucceeded = 1000;
inline constexpr unsigned kEventFailed = 1001;
inline constexpr unsigned kEventStopped = 1002;
inline constexpr unsigned kEventCommandLineRefused = 1003;
inline constexpr unsigned kEventNoCommandLine = 1004;

unsigned EventId(RunOutcome::Kind kind);

// How much the outcome matters, as its exit code says: Error for a failure and for a command
// line refused or absent (exit codes 1 and 2), Warning for a stop, Info for a success. The
// journal's priority and the event's type.
tavrel::LinePriority OutcomePriority(RunOutcome::Kind kind);

// The outcome in one line, the same on standard error and in the journal, and in the event log
// as its message table words it: the sentence, with the message, the URL (user info masked) and
// how the process ends, then the outcome's own words:
//   The run "Nightly" to https://****@host/sync failed (exit code 1): Something bad happened: ...
std::string OutcomeLine(const RunOutcome& outcome);

// The event's insertion strings, %1 to %4: the outcome's words, the message, the URL, how the
// process ends ("exit code 1").
std::vector<std::string> EventStrings(const RunOutcome& outcome);

// A line of standard error and its priority in the journal.
struct ErrorLine {
    tavrel::LinePriority priority;
    std::string text;
};

// What standard error says when the run ends, for its reader: the journal and a terminal get
// the outcome's line whatever the outcome; a reader who comes later (cron's mail, a pipe, a file)
// gets nothing for a success, and for any other outcome the notices held back (`held`) and then
// the outcome's line.
std::vector<ErrorLine> OutcomeLines(const RunOutcome& outcome, tavrel::StandardErrorReader reader,
                                    const std::vector<std::string>& held);

// A notice about how the run goes (the headless notice): said at once where standard error is
// read as the run goes (a terminal, the journal), else held for a failure's line (OutcomeLines).
void SayNotice(const std::string& text);

// A text as the Windows event's strings take it: as UTF-8, or, where it is not (an answer in a
// server's code page, as Windows-1252 in France), in the system's ANSI code page; cut to the
// length an insertion string may have. Windows only.
std::wstring EventString(const std::string& text);

// Tells how the run ended, once, where it is looked for beside the logs: the outcome's line on
// standard error (OutcomeLines), and on Windows an event in the Application log under the source
// "ProjectTavrel". A report that cannot be made is dropped: the run's exit code, logs and timing
// never depend on it.
void ReportOutcome(const RunOutcome& outcome) noexcept;

// The system's own log: an event on Windows; nothing elsewhere, where the journal reads
// standard error.
void ReportToSystemLog(const RunOutcome& outcome) noexcept;
