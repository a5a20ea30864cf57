// An open file's state on Windows, from the handle behind the C runtime's descriptor.
#include <windows.h>
// windows.h first.
#include <io.h>

#include <string>
#include <vector>

#include "OpenFileState.h"

namespace tavrel {
namespace {

HANDLE HandleOf(int descriptor) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

}  // namespace

std::optional<FileSnapshot> SnapshotOf(int descriptor) {
    BY_HANDLE_FILE_INFORMATION information{};
    const HANDLE handle = HandleOf(descriptor);
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &information)) {
        return std::nullopt;
    }
    return FileSnapshot{
        (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow,
        static_cast<std::int64_t>(
            (static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
            information.ftLastWriteTime.dwLowDateTime)};
}

// The normalized final path has every element in its long form and on-disk case.
std::filesystem::path NameOnDisk(int descriptor) {
    const HANDLE handle = HandleOf(descriptor);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    std::vector<wchar_t> path(MAX_PATH + 1);
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(
            handle, path.data(), static_cast<DWORD>(path.size()), FILE_NAME_NORMALIZED);
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            return std::filesystem::path(std::wstring(path.data(), length)).filename();
        }
        path.resize(length + 1);
    }
}

bool FileNamesIgnoreCase() {
    return true;
}

}  // namespace tavrel
