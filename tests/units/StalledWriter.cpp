// Replaces the file named by its argument with 2 MiB on a disk that stalls half-way: once the
// first half is in the temporary file it writes "w" to standard output and waits to be stopped,
// so that a test can stop a run in the middle of a large write.
#include "CheckedFileWrite.h"
#include "NativeFile.h"

#include <string>

#include <unistd.h>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        return 2;
    }
    int calls = 0;
    tavrel::seams::SetWriteHook([&calls](std::size_t bytes) -> std::size_t {
        if (calls++ == 0) {
            return bytes;
        }
        if (write(STDOUT_FILENO, "w", 1) != 1) {
            _exit(3);
        }
        for (;;) {
            pause();
        }
    });
    const std::string half(1 << 20, 'x');
    tavrel::WriteFileChecked(QString::fromLocal8Bit(argv[1]), tavrel::WriteMode::Replace,
                             {half, half});
    return 0;
}
