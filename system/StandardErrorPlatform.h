#pragma once

#include <string_view>

// The system's side of standard error: StandardError_posix.cpp or StandardError_win.cpp.
namespace tavrel::platform {

// Standard error's device and inode match JOURNAL_STREAM.
bool StandardErrorIsJournal();
// Standard error is a terminal (a console on Windows), which a person reads as the run goes.
bool StandardErrorIsTerminal();
// Writes the bytes to the journal's stream; a stream that is gone loses them, nothing more.
void WriteToJournal(std::string_view bytes);

}  // namespace tavrel::platform
