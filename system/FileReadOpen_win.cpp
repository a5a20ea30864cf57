#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <system_error>

#include "FileReadOpen.h"
#include "SystemPath.h"

namespace tavrel {

// Opened by the system, as Qt's own open always shares the file with writers, and shared with
// readers only: a program still writing the file makes the open fail, so a file in the middle
// of an export is never sent half written, and none can start writing it while it is read. The
// path is completed by the system too, so that every form of it names the file Windows sees.
ReadOpening OpenFileForReading(const Folder&, const std::filesystem::path&,
                               const std::filesystem::path& path, QFile& file,
                               QIODevice::OpenMode mode) {
    std::wstring full = SystemPath(path);
    if (full.empty()) {
        full = path.wstring();
    }
    const HANDLE handle = CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
            return {"it is being written by another program", {}};
        }
        return {qt_error_string(static_cast<int>(code)).toStdString(), {}};
    }
    // A device named in the \\.\ form passes the check by name.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return {"it is not a regular file", {}};
    }
    // Binary: the C runtime must not turn CR LF into LF under the reads.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        const int failure = errno;
        CloseHandle(handle);
        return {std::generic_category().message(failure), {}};
    }
    if (!file.open(fd, QIODevice::ReadOnly | mode, QFileDevice::AutoCloseHandle)) {
        const std::string reason = file.errorString().toStdString();
        _close(fd);
        return {reason, {}};
    }
    return {};
}

}  // namespace tavrel
