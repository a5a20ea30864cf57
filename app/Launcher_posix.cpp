// The program as a scheduler starts it on Linux. Loading Qt's libraries (some seventy) takes the
// program from 10 ms to a second before its first line runs, and a SIGTERM meanwhile would end
// it with nothing logged. This launcher needs the C library alone, so that its first line runs
// about a millisecond after the start: it blocks the stop signals first thing, gives any closed
// standard stream /dev/null, and then starts the program in its place (same process, same
// arguments). A stop that comes meanwhile waits, pending, until the program's handlers are in
// place and let it through, and is then logged as any other.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "LauncherHandOver.h"

namespace {

const int kStops[] = {SIGTERM, SIGINT, SIGHUP};
// Installed: /usr/bin beside /usr/libexec; in the build tree: build/ and build/libexec.
const char* const kPrograms[] = {TAVREL_PROGRAM_INSTALLED, TAVREL_PROGRAM_IN_BUILD};

// The folder this launcher was started from, with a trailing slash, into `folder`; empty when
// unknown.
void OwnFolder(const char* argv0, char* folder, size_t size) {
    char self[PATH_MAX] = "";
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        self[length] = '\0';
    } else if (argv0 != nullptr) {
        snprintf(self, sizeof self, "%s", argv0);
    }
    char* slash = strrchr(self, '/');
    if (slash == nullptr) {
        folder[0] = '\0';
        return;
    }
    slash[1] = '\0';
    snprintf(folder, size, "%s", self);
}

// A scheduler or a wrapper may start the run with standard streams closed. The first files the
// program opens (the stop's wake pipe, the display's connection) would then take their numbers,
// and every warning meant for standard error would be written into them.
void OpenClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lower numbers are open by now, so this takes `fd` itself.
        const int opened = open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

}  // namespace

int main(int, char* argv[]) {
    sigset_t block;
    sigset_t before;
    sigemptyset(&block);
    for (const int signalNumber : kStops) {
        sigaddset(&block, signalNumber);
    }
    sigprocmask(SIG_BLOCK, &block, &before);
    OpenClosedStandardStreams();

    // Only what was blocked here is the program's to let through: a signal the parent chose to
    // block stays blocked.
    char held[32] = "";
    for (const int signalNumber : kStops) {
        if (sigismember(&before, signalNumber) == 0) {
            const size_t used = strlen(held);
            snprintf(held + used, sizeof held - used, "%s%d", used > 0 ? "," : "", signalNumber);
        }
    }
    setenv(tavrel::kHeldSignalsVariable, held, 1);

    char folder[PATH_MAX];
    OwnFolder(argv[0], folder, sizeof folder);
    for (const char* relative : kPrograms) {
        char program[PATH_MAX];
        snprintf(program, sizeof program, "%s%s", folder, relative);
        execv(program, argv);
        if (errno != ENOENT) {
            fprintf(stderr, "ProjectTavrel: cannot start %s: %s\n", program, strerror(errno));
            return 126;
        }
    }
    fprintf(stderr, "ProjectTavrel: the program is not in %s" TAVREL_PROGRAM_INSTALLED "\n",
            folder);
    return 127;
}
