// Standard error on Windows: there is no journal; the event log takes the run's outcome instead.
#include <windows.h>

#include "StandardErrorPlatform.h"

namespace tavrel::platform {

bool StandardErrorIsJournal() {
    return false;
}

bool StandardErrorIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

void WriteToJournal(std::string_view) {}

}  // namespace tavrel::platform
