#include "NativeFile.h"

#include "SystemPath.h"

#include <algorithm>
#include <string>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tavrel {
namespace {

class FileRefusalCategory : public std::error_category {
  public:
    const char* name() const noexcept override { return "file refusal"; }
    std::string message(int value) const override {
        switch (static_cast<FileRefusal>(value)) {
            case FileRefusal::LinkAtName:
                return "a symbolic link stands at this name and is not followed";
            case FileRefusal::NotARegularFile:
                return "not a regular file";
            case FileRefusal::InUseByAnotherRun:
                return "another run is writing it at the same time";
            case FileRefusal::InUseByAnotherProgram:
                return "in use by another program";
        }
        return "refused";
    }
};

// Bounds one system call, whose size argument may be as small as 32 bits.
constexpr std::size_t kLargestWrite = std::size_t{1} << 30;

// A few rounds are enough to get past another run that removes or renames the same temporary
// file at the same moment; more would mean something keeps interfering.
constexpr int kCreateAttempts = 8;

seams::WriteHook& Hook() {
    static seams::WriteHook hook;
    return hook;
}

seams::FlushHook& FlushStandIn() {
    static seams::FlushHook hook;
    return hook;
}

std::error_code LastError() {
#ifdef _WIN32
    const DWORD code = GetLastError();
    // The system's words for these blame no one the user could find; the file is simply held by
    // some other program (another run, an editor, an indexer, an antivirus).
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
        return MakeErrorCode(FileRefusal::InUseByAnotherProgram);
    }
    return {static_cast<int>(code), std::system_category()};
#else
    return {errno, std::generic_category()};
#endif
}

#ifdef _WIN32

HANDLE AsHandle(void* handle) {
    return static_cast<HANDLE>(handle);
}

// The full path from the system, which knows UNC and device roots; a path it cannot complete is
// given as it is, for the call that follows to fail with the system's reason.
std::wstring Win32Path(const std::filesystem::path& path) {
    std::wstring full = SystemPath(path);
    return full.empty() ? path.wstring() : full;
}

// Whether a program holds `name` open without letting it be deleted or replaced, which makes a
// rename over it fail with the same "access denied" as missing rights would.
bool HeldOpenAgainstReplacing(const std::wstring& name) {
    const HANDLE probe =
        CreateFileW(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_SHARING_VIOLATION;
    }
    CloseHandle(probe);
    return false;
}

// What the handle, opened with FILE_FLAG_OPEN_REPARSE_POINT, stands for.
enum class Opened { RegularFile, Link, OtherReparsePoint, Refused };

Opened Classify(HANDLE handle, std::error_code& error) {
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) {
        error = LastError();
        return Opened::Refused;
    }
    if (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // Symbolic links and junctions name another file; cloud placeholders and deduplicated
        // files are reparse points too, but hold their own data.
        return IsReparseTagNameSurrogate(info.ReparseTag) ? Opened::Link
                                                          : Opened::OtherReparsePoint;
    }
    if ((info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) || GetFileType(handle) != FILE_TYPE_DISK) {
        error = MakeErrorCode(FileRefusal::NotARegularFile);
        return Opened::Refused;
    }
    return Opened::RegularFile;
}

HANDLE OpenForAppendWith(const std::wstring& name, DWORD flags) {
    return CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

#else

bool IsLink(const std::filesystem::path& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Whether `path` still names the file open as `fd`: another run may have renamed or removed it
// between the open and the lock.
bool StillAtName(int fd, const std::filesystem::path& path) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

#endif

}  // namespace

std::error_code MakeErrorCode(FileRefusal refusal) {
    static const FileRefusalCategory category;
    return {static_cast<int>(refusal), category};
}

std::error_code DiskFullError() {
#ifdef _WIN32
    return {ERROR_DISK_FULL, std::system_category()};
#else
    return {ENOSPC, std::generic_category()};
#endif
}

NativeFile::NativeFile(NativeFile&& other) noexcept {
    *this = std::move(other);
}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
    if (this != &other) {
        std::error_code ignored;
        Close(ignored);
#ifdef _WIN32
        handle_ = std::exchange(other.handle_, nullptr);
#else
        fd_ = std::exchange(other.fd_, -1);
#endif
        sizeWhenOpened_ = other.sizeWhenOpened_;
    }
    return *this;
}

NativeFile::~NativeFile() {
    std::error_code ignored;
    Close(ignored);
}

#ifdef _WIN32

NativeFile NativeFile::OpenForAppend(const std::filesystem::path& path, std::error_code& error) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which is then refused, so a link planted
    // between a check and the open cannot lead the write elsewhere.
    const std::wstring name = Win32Path(path);
    NativeFile file;
    file.handle_ = OpenForAppendWith(name, FILE_FLAG_OPEN_REPARSE_POINT);
    if (file.handle_ == INVALID_HANDLE_VALUE) {
        file.handle_ = nullptr;
        error = LastError();
        return {};
    }
    Opened opened = Classify(AsHandle(file.handle_), error);
    if (opened == Opened::OtherReparsePoint) {
        std::error_code ignored;
        file.Close(ignored);
        file.handle_ = OpenForAppendWith(name, 0);
        if (file.handle_ == INVALID_HANDLE_VALUE) {
            file.handle_ = nullptr;
            error = LastError();
            return {};
        }
        opened = Classify(AsHandle(file.handle_), error);
    }
    if (opened == Opened::Link) {
        error = MakeErrorCode(FileRefusal::LinkAtName);
    }
    if (opened != Opened::RegularFile && opened != Opened::OtherReparsePoint) {
        return {};
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(AsHandle(file.handle_), &size) ||
        !SetFilePointerEx(AsHandle(file.handle_), size, nullptr, FILE_BEGIN)) {
        error = LastError();
        return {};
    }
    file.sizeWhenOpened_ = static_cast<std::uint64_t>(size.QuadPart);
    return file;
}

NativeFile NativeFile::CreateTemporary(const std::filesystem::path& path, std::error_code& error) {
    const std::wstring name = Win32Path(path);
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
            !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            DeleteFileW(name.c_str());
        }
        // Sharing nothing but deletion keeps other runs out while this one writes, yet lets it
        // rename the file while still holding it. A leftover of a killed run is held by no one
        // and is simply emptied.
        const HANDLE handle = CreateFileW(
            name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            error = LastError();
            return {};
        }
        NativeFile file;
        file.handle_ = handle;
        // A link planted after the check above is removed on the next round.
        const Opened opened = Classify(handle, error);
        if (opened == Opened::RegularFile) {
            return file;
        }
        if (opened == Opened::Refused) {
            return {};
        }
    }
    error = MakeErrorCode(FileRefusal::InUseByAnotherProgram);
    return {};
}

bool NativeFile::IsOpen() const {
    return handle_ != nullptr;
}

std::intptr_t NativeFile::NativeHandle() const {
    return reinterpret_cast<std::intptr_t>(handle_);
}

void NativeFile::Write(std::string_view bytes, std::error_code& error) {
    while (!bytes.empty()) {
        std::size_t size = std::min(bytes.size(), kLargestWrite);
        const std::size_t allowed = Hook() ? std::min(Hook()(size), size) : size;
        DWORD written = 0;
        if (allowed > 0 && !WriteFile(AsHandle(handle_), bytes.data(), static_cast<DWORD>(allowed),
                                      &written, nullptr)) {
            error = LastError();
            return;
        }
        if (allowed < size) {
            error = DiskFullError();
            return;
        }
        bytes.remove_prefix(written);
    }
}

void NativeFile::Truncate(std::uint64_t size, std::error_code& error) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(AsHandle(handle_), at, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(AsHandle(handle_))) {
        error = LastError();
    }
}

void NativeFile::Flush(std::error_code& error) {
    if (FlushStandIn()) {
        error = FlushStandIn()();
        return;
    }
    if (!FlushFileBuffers(AsHandle(handle_))) {
        error = LastError();
    }
}

void NativeFile::CopyRightsOf(const std::filesystem::path&, std::error_code&) {}

void NativeFile::Close(std::error_code& error) {
    if (handle_ != nullptr && !CloseHandle(AsHandle(handle_))) {
        error = LastError();
    }
    handle_ = nullptr;
}

void RenameOver(const std::filesystem::path& from, const std::filesystem::path& to,
                std::error_code& error) {
    const std::wstring target = Win32Path(to);
    if (!MoveFileExW(Win32Path(from).c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = LastError();
        if (error.value() == ERROR_ACCESS_DENIED && error.category() == std::system_category() &&
            HeldOpenAgainstReplacing(target)) {
            error = MakeErrorCode(FileRefusal::InUseByAnotherProgram);
        }
    }
}

void RemoveFileQuietly(const std::filesystem::path& path) {
    DeleteFileW(Win32Path(path).c_str());
}

void EmptyOrRemoveQuietly(const std::filesystem::path& path) {
    const std::wstring name = Win32Path(path);
    const HANDLE handle =
        CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        std::error_code error;
        const bool emptied =
            Classify(handle, error) == Opened::RegularFile && SetEndOfFile(handle) != 0;
        CloseHandle(handle);
        if (emptied) {
            return;
        }
    }
    DeleteFileW(name.c_str());
}

#else

NativeFile NativeFile::OpenForAppend(const std::filesystem::path& path, std::error_code& error) {
    // O_NONBLOCK keeps a pipe at the name from stopping the run; regular files ignore it.
    const int fd = open(path.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const std::error_code failure = LastError();
        struct stat named {};
        if (IsLink(path)) {
            error = MakeErrorCode(FileRefusal::LinkAtName);
        } else if (lstat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
            // A pipe with no reader says "No such device or address"; the program's words are
            // clearer.
            error = MakeErrorCode(FileRefusal::NotARegularFile);
        } else {
            error = failure;
        }
        return {};
    }
    NativeFile file;
    file.fd_ = fd;
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        error = LastError();
        return {};
    }
    if (!S_ISREG(status.st_mode)) {
        error = MakeErrorCode(FileRefusal::NotARegularFile);
        return {};
    }
    // Runs sharing the log take turns: each appends whole, and a cut-back after a failed append
    // reaches back to where this run began, never into another run's entry. A file system
    // without locks (some network shares) lets the append go ahead unlocked.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (fstat(fd, &status) != 0) {
        error = LastError();
        return {};
    }
    file.sizeWhenOpened_ = static_cast<std::uint64_t>(status.st_size);
    return file;
}

// Ownership of the name is an exclusive lock on the file that stands there: a run that was
// killed holds none, so its leftover can be told from a file another run is writing.
NativeFile NativeFile::CreateTemporary(const std::filesystem::path& path, std::error_code& error) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const int fd =
            open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            NativeFile file;
            file.fd_ = fd;
            // Another run may take the fresh file for a leftover in the instant before the lock.
            // A file system without locks (some network shares) still lets the write go ahead.
            const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
            if ((locked || errno != EWOULDBLOCK) && StillAtName(fd, path)) {
                return file;
            }
            continue;
        }
        if (errno != EEXIST) {
            error = LastError();
            return {};
        }

        const int other = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (other < 0) {
            const std::error_code failure = LastError();
            if (failure == std::errc::no_such_file_or_directory) {
                continue;
            }
            if (!IsLink(path)) {
                error = failure;
                return {};
            }
            if (unlink(path.c_str()) != 0 && errno != ENOENT) {
                error = LastError();
                return {};
            }
            continue;
        }
        NativeFile found;
        found.fd_ = other;
        struct stat status {};
        if (fstat(other, &status) != 0 || !S_ISREG(status.st_mode)) {
            error = MakeErrorCode(FileRefusal::NotARegularFile);
            return {};
        }
        if (flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            error = MakeErrorCode(FileRefusal::InUseByAnotherRun);
            return {};
        }
        if (StillAtName(other, path) && unlink(path.c_str()) != 0 && errno != ENOENT) {
            error = LastError();
            return {};
        }
    }
    error = MakeErrorCode(FileRefusal::InUseByAnotherRun);
    return {};
}

bool NativeFile::IsOpen() const {
    return fd_ >= 0;
}

std::intptr_t NativeFile::NativeHandle() const {
    return fd_;
}

void NativeFile::Write(std::string_view bytes, std::error_code& error) {
    while (!bytes.empty()) {
        const std::size_t size = std::min(bytes.size(), kLargestWrite);
        const std::size_t allowed = Hook() ? std::min(Hook()(size), size) : size;
        if (allowed == 0) {
            error = DiskFullError();
            return;
        }
        const ssize_t written = write(fd_, bytes.data(), allowed);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = LastError();
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
        if (allowed < size && static_cast<std::size_t>(written) == allowed) {
            error = DiskFullError();
            return;
        }
    }
}

void NativeFile::Truncate(std::uint64_t size, std::error_code& error) {
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        error = LastError();
    }
}

void NativeFile::Flush(std::error_code& error) {
    if (FlushStandIn()) {
        error = FlushStandIn()();
        return;
    }
    if (fsync(fd_) != 0) {
        error = LastError();
    }
}

void NativeFile::CopyRightsOf(const std::filesystem::path& path, std::error_code& error) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    if (fchmod(fd_, status.st_mode & 0777) != 0) {
        error = LastError();
    }
}

void NativeFile::Close(std::error_code& error) {
    if (fd_ >= 0 && close(fd_) != 0) {
        error = LastError();
    }
    fd_ = -1;
}

void RenameOver(const std::filesystem::path& from, const std::filesystem::path& to,
                std::error_code& error) {
    if (rename(from.c_str(), to.c_str()) != 0) {
        error = LastError();
    }
}

void RemoveFileQuietly(const std::filesystem::path& path) {
    unlink(path.c_str());
}

void EmptyOrRemoveQuietly(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat status {};
        const bool emptied =
            fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ftruncate(fd, 0) == 0;
        close(fd);
        if (emptied) {
            return;
        }
    }
    unlink(path.c_str());
}

#endif

namespace seams {

void SetWriteHook(WriteHook hook) {
    Hook() = std::move(hook);
}

void SetFlushHook(FlushHook hook) {
    FlushStandIn() = std::move(hook);
}

}  // namespace seams

}  // namespace tavrel
