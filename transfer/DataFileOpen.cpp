#include "DataFileOpen.h"

#include "FileError.h"
#include "PathText.h"
#include "RegularFile.h"

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "SystemPath.h"
#else
#include <unistd.h>
#endif

namespace tavrel {
namespace {

FileError CannotOpen(const QString& path, const std::string& reason) {
    return FileError("Cannot open file \"" + path.toStdString() + "\": " + reason);
}

std::function<void()>& BeforeChangeCheck() {
    static std::function<void()> seam;
    return seam;
}

#ifdef _WIN32

// Opened by the system, as Qt's own open always shares the file with writers, and shared with
// readers only: a program still writing the file makes the open fail, so a file in the middle
// of an export is never sent half written, and none can start writing it while it is read. The
// path is completed by the system too, so that every form of it names the file Windows sees.
void OpenDenyingWriters(const QString& path, QFile& file, QIODevice::OpenMode mode) {
    const std::filesystem::path name = NativePath(path);
    std::wstring full = SystemPath(name);
    if (full.empty()) {
        full = name.wstring();
    }
    const HANDLE handle = CreateFileW(full.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
            throw CannotOpen(path, "it is being written by another program");
        }
        throw CannotOpen(path, qt_error_string(static_cast<int>(code)).toStdString());
    }
    // A device named in the \\.\ form passes the check by name.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        throw CannotOpen(path, "it is not a regular file");
    }
    // Binary: the C runtime must not turn CR LF into LF under the reads.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        const int failure = errno;
        CloseHandle(handle);
        throw CannotOpen(path, std::generic_category().message(failure));
    }
    if (!file.open(fd, QIODevice::ReadOnly | mode, QFileDevice::AutoCloseHandle)) {
        const std::string reason = file.errorString().toStdString();
        _close(fd);
        throw CannotOpen(path, reason);
    }
}

#endif

}  // namespace

namespace seams {

void SetBeforeChangeCheck(std::function<void()> seam) {
    BeforeChangeCheck() = std::move(seam);
}

}  // namespace seams

std::optional<FileSnapshot> OpenDataFile(const QString& path, QFile& file,
                                         QIODevice::OpenMode mode) {
    return OpenDataFileInFolder(path, file, mode).opened;
}

void RequireReadUnchanged(const QFile& file, const std::optional<FileSnapshot>& opened,
                          qint64 bytesRead, const QString& path) {
    if (BeforeChangeCheck()) {
        BeforeChangeCheck()();
    }
    // A file the system could not describe at the open is read as it comes.
    if (!opened) {
        return;
    }
    const std::optional<FileSnapshot> now = SnapshotOf(file.handle());
    if (!now || *now != *opened || bytesRead < 0 ||
        static_cast<std::uint64_t>(bytesRead) != opened->size) {
        throw FileError("Cannot read file \"" + path.toStdString() +
                        "\": the data file changed while it was read");
    }
}

DataFileFolder OpenDataFileInFolder(const QString& path, QFile& file, QIODevice::OpenMode mode) {
    RequireRegularFile(path);
    const std::filesystem::path target = NativePath(path);
    DataFileFolder opened;
    opened.name = target.filename();
    std::error_code error;
    opened.folder = Folder::Open(target.parent_path(), error);
    if (error) {
        throw CannotOpen(path, error.message());
    }
#ifdef _WIN32
    OpenDenyingWriters(path, file, mode);
#else
    NativeFile native = NativeFile::OpenForReading(opened.folder, opened.name, error);
    if (error) {
        throw CannotOpen(path, error.message());
    }
    opened.rights = native.ReadWriteRights();
    const int fd = static_cast<int>(native.Release());
    if (!file.open(fd, QIODevice::ReadOnly | mode, QFileDevice::AutoCloseHandle)) {
        const std::string reason = file.errorString().toStdString();
        ::close(fd);
        throw CannotOpen(path, reason);
    }
#endif
    // What is written beside the file is named after it, not after how its path was typed.
    if (std::filesystem::path onDisk = NameOnDisk(file.handle()); !onDisk.empty()) {
        opened.name = std::move(onDisk);
    }
    opened.opened = SnapshotOf(file.handle());
    return opened;
}

}  // namespace tavrel
