#pragma once

#include <string>
#include <string_view>

namespace tavrel {

// How much a line on standard error matters, in syslog's ranks, which the systemd journal keeps
// as the entry's priority (journalctl -p err shows Error and worse).
enum class LinePriority { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// Writes text to standard error, ending its last line. When standard error is the journal's
// stream, every line of the text starts with its priority ("<3>"), as sd-daemon(3) describes;
// anywhere else the text goes out unchanged.
void WriteStandardError(LinePriority priority, std::string_view text);

// Whether standard error is the journal's stream: systemd names that stream's device and inode
// in JOURNAL_STREAM; standard error redirected since (to a file, a pipe) is another stream and
// keeps the variable all the same.
bool StandardErrorIsJournal();

// Whether standard error is a terminal (on Windows a console): a person reads it as the run goes.
bool StandardErrorIsTerminal();

// Who reads standard error: the journal, a person at a terminal, or nobody until the run is over
// (cron's mail, a pipe, a file).
enum class StandardErrorReader { Journal, Terminal, Later };
StandardErrorReader StandardErrorReaderNow();

// The text as the journal takes it: each line with the priority in front and a line feed at its
// end; a CR before a line feed is dropped.
std::string JournalLines(LinePriority priority, std::string_view text);

// Whether JOURNAL_STREAM's value ("device:inode", decimal) names this device and inode.
bool NamesStream(std::string_view journalStream, unsigned long long device,
                 unsigned long long inode);

}  // namespace tavrel
