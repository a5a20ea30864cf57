// Standard error on Windows: there is no journal; the event log takes the run's outcome instead.
#include "StandardErrorPlatform.h"

namespace tavrel::platform {

bool StandardErrorIsJournal() {
    return false;
}

void WriteToJournal(std::string_view) {}

}  // namespace tavrel::platform
