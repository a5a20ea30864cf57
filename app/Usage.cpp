#include "Usage.h"

namespace usage {
namespace {

constexpr const char* kSynopsis[] = {
    "ProjectTavrel urlforsynchro messageinfo filetosend [morefiles ...]",
    "ProjectTavrel --help | -h | --version",
};

constexpr Entry kArguments[] = {
    {"urlforsynchro", "the URL to call, http or https (its user info is never shown)"},
    {"messageinfo", "free text naming the run; the title of every log entry"},
    {"filetosend",
     "the data file to post as one-line JSON (a one-line .json copy is written beside it), or "
     "NOFILE to only send a GET to the URL"},
    {"morefiles", "accepted, and ignored; each must be NOFILE or an existing file"},
};

// The Windows codes are those of EndByStop in system/StopRequest_win.cpp.
constexpr Entry kExitCodes[] = {
    {"0", "the transfer ran and succeeded, or the help or the version was printed"},
    {"1",
     "the transfer failed, or the window was closed before it ran or while an Upload was in "
     "progress; on Windows also a run stopped by a log-off or shutdown that reached its window "
     "or by a close request while it read or sent"},
    {"2", "the command line was refused"},
    {"by the signal",
     "on Linux, a run stopped by SIGTERM, SIGINT or SIGHUP logs the stop and ends by that "
     "signal (timeout then reports 124, a shell 128 plus the signal's number)"},
    {"0xC000013A",
     "on Windows, a run stopped by a console's control event (Ctrl+C, Ctrl+Break, the console "
     "closing, a log-off or shutdown) logs the stop and ends with this code"},
};

}  // namespace

std::span<const char* const> Synopsis() {
    return kSynopsis;
}

std::span<const Entry> Arguments() {
    return kArguments;
}

std::span<const Entry> ExitCodes() {
    return kExitCodes;
}

}  // namespace usage
