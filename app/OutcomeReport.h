#pragma once

#include <string>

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

// How much the outcome matters: Error for a failure and a refused command line, Warning for a
// stop, Info for a success and for a start without arguments. The journal's priority and the
// event's type.
tavrel::LinePriority OutcomePriority(RunOutcome::Kind kind);

// The outcome as one text for the journal: the sentence the event's message also begins with,
// then the outcome's own words.
std::string JournalText(const RunOutcome& outcome);

// A text as the Windows event's strings take it: as UTF-8, or, where it is not (an answer in a
// server's code page, as Windows-1252 in France), in the system's ANSI code page; cut to the
// length an insertion string may have. Windows only.
std::wstring EventString(const std::string& text);

// Tells the places administrators look how the run ended, beside the logs: on Windows an event
// in the Application log under the source "ProjectTavrel"; elsewhere, when standard error is the
// systemd journal's stream, a line there with the outcome's priority (nothing otherwise). A report
// that cannot be made is dropped: the run's exit code, logs and timing never depend on it.
void ReportOutcome(const RunOutcome& outcome) noexcept;
