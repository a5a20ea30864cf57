#include <windows.h>

#include "TemporaryFileCleanupPlatform.h"

namespace tavrel::platform {

void RemoveTemporaryFile(const wchar_t* path, std::intptr_t) {
    DeleteFileW(path);
}

}  // namespace tavrel::platform
