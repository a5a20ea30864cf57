#include "DataFileOpen.h"

#include "FileError.h"
#include "RegularFile.h"

#ifdef _WIN32
#include <windows.h>

#include <QObject>
#include <filesystem>
#include <string>

#include "SystemPath.h"
#endif

namespace tavrel {
namespace {

#ifdef _WIN32

FileError CannotOpen(const QString& path, const std::string& reason) {
    return FileError("Cannot open file \"" + path.toStdString() + "\": " + reason);
}

// A read handle that shares the file with readers only, held beside the QFile until it closes:
// while it is open no program can start writing the file, and one that already writes it makes
// the open fail, so a file still being exported is never sent half written.
class WriterBlock : public QObject {
  public:
    WriterBlock(HANDLE handle, QIODevice* file) : QObject(file), handle_(handle) {
        connect(file, &QIODevice::aboutToClose, this, &WriterBlock::release);
    }
    ~WriterBlock() override { release(); }
    WriterBlock(const WriterBlock&) = delete;
    WriterBlock& operator=(const WriterBlock&) = delete;

  private:
    void release() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }

    HANDLE handle_;
};

HANDLE OpenDenyingWriters(const QString& path) {
    const std::filesystem::path name(path.toStdU16String());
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
    // A device or pipe named in the \\.\ form passes the check by name.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        throw CannotOpen(path, "it is not a regular file");
    }
    return handle;
}

#endif

}  // namespace

void OpenDataFile(const QString& path, QFile& file, QIODevice::OpenMode mode) {
    RequireRegularFile(path);
#ifdef _WIN32
    const HANDLE block = OpenDenyingWriters(path);
#endif
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly | mode)) {
#ifdef _WIN32
        CloseHandle(block);
#endif
        throw MakeFileError("open", file);
    }
#ifdef _WIN32
    new WriterBlock(block, &file);
#endif
}

}  // namespace tavrel
