// Standard error on POSIX systems: the systemd journal's stream, told by JOURNAL_STREAM.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "StandardError.h"
#include "StandardErrorPlatform.h"

namespace tavrel::platform {

bool StandardErrorIsJournal() {
    const char* named = std::getenv("JOURNAL_STREAM");
    struct stat status {};
    return named != nullptr && fstat(STDERR_FILENO, &status) == 0 &&
           NamesStream(named, static_cast<unsigned long long>(status.st_dev),
                       static_cast<unsigned long long>(status.st_ino));
}

bool StandardErrorIsTerminal() {
    return isatty(STDERR_FILENO) == 1;
}

void WriteToJournal(std::string_view bytes) {
    while (!bytes.empty()) {
        // The journal's stream is a socket, and send does not raise SIGPIPE: a journal that has
        // gone away costs the line, never the run.
        ssize_t written = send(STDERR_FILENO, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == ENOTSOCK) {
            written = write(STDERR_FILENO, bytes.data(), bytes.size());
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace tavrel::platform
