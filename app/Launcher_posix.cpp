// The program as a scheduler starts it on Linux. Loading Qt's libraries takes the program from
// 10 ms to a second before its first line runs, and a SIGTERM meanwhile would end it with
// nothing logged. This launcher is linked statically, so that nothing is loaded before it runs:
// it blocks the stop signals first thing and then starts the program in its place (same process,
// same arguments). A stop that comes meanwhile waits, pending, until the program's handlers are
// in place and let it through, and is then logged as any other.
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "LauncherHandOver.h"

namespace {

// The folder this launcher was started from, with a trailing slash; empty when unknown.
std::string OwnFolder(const char* argv0) {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = length > 0 ? std::string(self, static_cast<std::size_t>(length))
                                  : std::string(argv0 != nullptr ? argv0 : "");
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

int main(int argc, char* argv[]) {
    (void)argc;
    const int stops[] = {SIGTERM, SIGINT, SIGHUP};
    sigset_t block;
    sigset_t before;
    sigemptyset(&block);
    for (const int signalNumber : stops) {
        sigaddset(&block, signalNumber);
    }
    sigprocmask(SIG_BLOCK, &block, &before);

    // Only what was blocked here is the program's to let through: a signal the parent chose to
    // block stays blocked.
    std::string held;
    for (const int signalNumber : stops) {
        if (sigismember(&before, signalNumber) == 0) {
            if (!held.empty()) {
                held += ',';
            }
            held += std::to_string(signalNumber);
        }
    }
    setenv(tavrel::kHeldSignalsVariable, held.c_str(), 1);

    // Installed: /usr/bin beside /usr/libexec; in the build tree: build/ and build/libexec.
    const std::string folder = OwnFolder(argv[0]);
    std::string tried;
    for (const char* relative : {TAVREL_PROGRAM_INSTALLED, TAVREL_PROGRAM_IN_BUILD}) {
        const std::string program = folder + relative;
        execv(program.c_str(), argv);
        if (!tried.empty()) {
            tried += ", ";
        }
        tried += program;
        tried += ": ";
        tried += strerror(errno);
    }
    fprintf(stderr, "ProjectTavrel: cannot start the program (%s)\n", tried.c_str());
    return 127;
}
