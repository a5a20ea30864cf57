// Writes 2 MiB to the file named by its first argument on a disk that stalls half-way: once the
// first half is written it writes "w" to standard output and waits, so that a test can act in
// the middle of a large write. The second argument says what it writes and what ends the wait:
//   replace            replaces the file; waits to be stopped by a signal
//   append-then-fail   appends; waits for a byte on standard input, then the disk is full
//   append-as-outcome  takes stops as outcomes, appends; waits for a stop, lets the rest of the
//                      write through, then ends by the stop
//   replace-stuck      takes stops as outcomes, replaces the file; never gets past the stall,
//                      as on a disk that hangs, so that only a second stop ends it
#include "CheckedFileWrite.h"
#include "FileError.h"
#include "NativeFile.h"
#include "StopRequest.h"

#include <string>
#include <string_view>

#include <unistd.h>

namespace {

void SayStalled() {
    if (write(STDOUT_FILENO, "w", 1) != 1) {
        _exit(3);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 3) {
        return 2;
    }
    const std::string_view mode = argv[2];
    const bool append = mode.starts_with("append");
    if (mode == "append-as-outcome" || mode == "replace-stuck") {
        tavrel::TakeStopsAsOutcomes();
    }
    int calls = 0;
    tavrel::seams::SetWriteHook([&calls, mode](std::size_t bytes) -> std::size_t {
        // The hook sees "entry:", then each half.
        if (calls++ != 2) {
            return bytes;
        }
        SayStalled();
        if (mode == "append-then-fail") {
            char byte = 0;
            [[maybe_unused]] const ssize_t got = read(STDIN_FILENO, &byte, 1);
            return 0;
        }
        while (!tavrel::StopRequested() || mode == "replace-stuck") {
            pause();
        }
        return bytes;
    });
    const std::string half(1 << 20, 'x');
    try {
        tavrel::WriteFileChecked(QString::fromLocal8Bit(argv[1]),
                                 append ? tavrel::WriteMode::Append : tavrel::WriteMode::Replace,
                                 {"entry:", half, half});
    } catch (const tavrel::FileError&) {
        return 1;
    }
    if (tavrel::StopRequested()) {
        tavrel::EndByStop();
    }
    return 0;
}
