#include <sys/stat.h>
#include <unistd.h>

#include "TemporaryFileCleanupPlatform.h"

namespace tavrel::platform {

void RemoveTemporaryFile(const char* path, std::intptr_t handle) {
    // Once renamed into place the file is no longer temporary, and another run may already have
    // created a new one at the name: only the file still open here is removed.
    struct stat opened {};
    struct stat named {};
    if (fstat(static_cast<int>(handle), &opened) == 0 && lstat(path, &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
        unlink(path);
    }
}

}  // namespace tavrel::platform
