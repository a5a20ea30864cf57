// NativeFile on Windows: handles opened without following links, sharing modes for ownership.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "NativeFile.h"
#include "NativeFileInternal.h"
#include "StopRequest.h"
#include "SystemPath.h"
#include "TemporaryName.h"

namespace tavrel {

using detail::FlushStandIn;
using detail::FolderSyncStandIn;
using detail::kCreateAttempts;
using detail::kLargestWrite;
using detail::WriteStandIn;

const std::intptr_t Folder::kCurrent = 0;
const std::intptr_t NativeFile::kClosed = 0;

namespace {

std::error_code LastError() {
    const DWORD code = GetLastError();
    // The system's words for these blame no one the user could find; the file is simply held by
    // some other program (another run, an editor, an indexer, an antivirus).
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
        return MakeErrorCode(FileRefusal::InUseByAnotherProgram);
    }
    return {static_cast<int>(code), std::system_category()};
}

HANDLE AsHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

std::intptr_t Stored(HANDLE handle) {
    return reinterpret_cast<std::intptr_t>(handle);
}

// The full path from the system, which knows UNC and device roots; a path it cannot complete is
// given as it is, for the call that follows to fail with the system's reason.
std::wstring Win32Path(const std::filesystem::path& path) {
    std::wstring full = SystemPath(path);
    return full.empty() ? path.wstring() : full;
}

// Who holds a file open that a rename could not replace. A replace cannot pass an open handle
// unless it renames with POSIX semantics; a holder that shares deletion allows one all the same.
enum class Holder { None, SharesDeletion, Exclusive };

Holder HolderOf(const std::wstring& name) {
    const auto refused = [&name](DWORD share) {
        const HANDLE probe = CreateFileW(name.c_str(), DELETE, share, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (probe == INVALID_HANDLE_VALUE) {
            return GetLastError() == ERROR_SHARING_VIOLATION;
        }
        CloseHandle(probe);
        return false;
    };
    // Sharing everything, deletion is refused only by a holder that does not share it; sharing
    // nothing, by any holder at all.
    if (refused(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
        return Holder::Exclusive;
    }
    return refused(0) ? Holder::SharesDeletion : Holder::None;
}

// FILE_RENAME_INFO with its flags (Windows 10 1607 and later), for FileRenameInfoEx.
struct RenameInfoEx {
    DWORD flags;
    HANDLE rootDirectory;
    DWORD fileNameLength;
    WCHAR fileName[1];
};
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// A rename with POSIX semantics (Windows 10 1809 and later, NTFS): the name passes to the new
// file at once, and a holder that shares deletion keeps the old one open under no name. False
// where the system offers none (older systems, Wine) or refuses it here.
bool RenameWithPosixSemantics(const std::wstring& source, const std::wstring& target) {
    static std::atomic<bool> offered{true};
    if (!offered) {
        return false;
    }
    const HANDLE file =
        CreateFileW(source.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD nameBytes = static_cast<DWORD>(target.size() * sizeof(WCHAR));
    std::vector<std::byte> buffer(sizeof(RenameInfoEx) + nameBytes);
    auto* info = reinterpret_cast<RenameInfoEx*>(buffer.data());
    info->flags = kRenameReplaceIfExists | kRenamePosixSemantics;
    info->fileNameLength = nameBytes;
    std::copy(target.begin(), target.end(), info->fileName);
    const bool renamed = SetFileInformationByHandle(file, kFileRenameInfoEx, info,
                                                    static_cast<DWORD>(buffer.size())) != 0;
    const DWORD code = GetLastError();
    CloseHandle(file);
    if (!renamed && (code == ERROR_INVALID_PARAMETER || code == ERROR_NOT_SUPPORTED ||
                     code == ERROR_INVALID_FUNCTION)) {
        offered = false;
    }
    return renamed;
}

// Where no such rename is offered: the held file is moved aside under a name of its own (its
// holder shares deletion, so renaming it is allowed), the new one takes the name, and the old
// one goes once its holder lets go. Should the new one not get there, the old one comes back.
bool ReplaceMovingAside(const std::wstring& source, const std::wstring& target,
                        const std::wstring& aside) {
    if (!MoveFileExW(target.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
        return false;
    }
    if (!MoveFileExW(source.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
        DeleteFileW(aside.c_str());
        return false;
    }
    DeleteFileW(aside.c_str());
    return true;
}

bool IsSystemError(const std::error_code& error, DWORD code) {
    return error.category() == std::system_category() && error.value() == static_cast<int>(code);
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

// The full path of `name` in the folder.
std::wstring PathIn(const Folder& folder, const std::filesystem::path& name) {
    return Win32Path(folder.Path() / name);
}

HANDLE OpenForAppendWith(const std::wstring& name, DWORD flags) {
    return CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

}  // namespace

std::error_code DiskFullError() {
    return {ERROR_DISK_FULL, std::system_category()};
}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
    if (this != &other) {
        std::error_code ignored;
        Close(ignored);
        handle_ = std::exchange(other.handle_, 0);
        sizeWhenOpened_ = other.sizeWhenOpened_;
    }
    return *this;
}

Folder Folder::Open(const std::filesystem::path& path, std::error_code& error) {
    Folder folder;
    if (path.empty()) {
        return folder;
    }
    // The system's full path, so that a change of the current folder changes nothing.
    folder.path_ = Win32Path(path);
    // Held without sharing renaming or removal: the folder stays where it is while it is held.
    // A link or junction at its name is opened itself, not followed.
    const HANDLE handle = CreateFileW(
        folder.path_.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = LastError();
        folder.path_ = path;
        return folder;
    }
    folder.handle_ = Stored(handle);
    return folder;
}

Folder::Folder(Folder&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, 0)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (handle_ != 0) {
            CloseHandle(AsHandle(handle_));
        }
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
}

Folder::~Folder() {
    if (handle_ != 0) {
        CloseHandle(AsHandle(handle_));
    }
}

std::intptr_t Folder::NativeHandle() const {
    return handle_;
}

NativeFile NativeFile::OpenForAppend(const Folder& folder, const std::filesystem::path& path,
                                     std::error_code& error) {
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, which is then refused, so a link planted
    // between a check and the open cannot lead the write elsewhere.
    const std::wstring name = PathIn(folder, path);
    NativeFile file;
    file.handle_ = Stored(OpenForAppendWith(name, FILE_FLAG_OPEN_REPARSE_POINT));
    if (AsHandle(file.handle_) == INVALID_HANDLE_VALUE) {
        file.handle_ = 0;
        error = LastError();
        return {};
    }
    Opened opened = Classify(AsHandle(file.handle_), error);
    if (opened == Opened::OtherReparsePoint) {
        std::error_code ignored;
        file.Close(ignored);
        file.handle_ = Stored(OpenForAppendWith(name, 0));
        if (AsHandle(file.handle_) == INVALID_HANDLE_VALUE) {
            file.handle_ = 0;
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
    // Another name of the same file may be one its owner never meant this run to write.
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(AsHandle(file.handle_), &information) &&
        information.nNumberOfLinks > 1) {
        error = MakeErrorCode(FileRefusal::HardLinkAtName);
        return {};
    }
    // Runs sharing the log take turns: each appends whole, and a cut-back after a failed append
    // reaches back to where this run began, never into another run's entry. The lock covers
    // every byte the file may ever have, and goes with the handle.
    // A lock held far longer than any append takes is waited for a while only, and a file
    // system without locks lets the append go ahead unlocked; so does a stop request at once,
    // which the run answers within a second. Where another program's lock covers the end of the
    // file, the write then fails, and the stop's entry says so in the results file.
    for (int waited = 0;; waited += detail::kLockRetryMs) {
        OVERLAPPED whole{};
        if (LockFileEx(AsHandle(file.handle_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY,
                       0, MAXDWORD, MAXDWORD, &whole) ||
            GetLastError() != ERROR_LOCK_VIOLATION || waited >= detail::kLongestLockWaitMs ||
            StopRequested()) {
            break;
        }
        Sleep(detail::kLockRetryMs);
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

NativeFile NativeFile::CreateTemporary(const Folder& folder, const std::filesystem::path& path,
                                       std::error_code& error, std::uint32_t) {
    const std::wstring name = PathIn(folder, path);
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
        file.handle_ = Stored(handle);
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
    return handle_ != 0;
}

std::intptr_t NativeFile::NativeHandle() const {
    return handle_;
}

void NativeFile::Write(std::string_view bytes, std::error_code& error) {
    while (!bytes.empty()) {
        std::size_t size = std::min(bytes.size(), kLargestWrite);
        const std::size_t allowed = WriteStandIn() ? std::min(WriteStandIn()(size), size) : size;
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

// Unbuffered writes need a handle opened for them: the cache is kept here.
void NativeFile::WriteUncached(std::string_view bytes, std::error_code& error) {
    Write(bytes, error);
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

NativeFile NativeFile::OpenForReading(const Folder& folder, const std::filesystem::path& path,
                                      std::error_code& error) {
    // Shared with readers only: a program still writing the file makes the open fail.
    const HANDLE handle = CreateFileW(PathIn(folder, path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = LastError();
        return {};
    }
    NativeFile file;
    file.handle_ = Stored(handle);
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        error = MakeErrorCode(FileRefusal::NotARegularFile);
        return {};
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(handle, &size)) {
        file.sizeWhenOpened_ = static_cast<std::uint64_t>(size.QuadPart);
    }
    return file;
}

std::intptr_t NativeFile::Release() {
    return std::exchange(handle_, 0);
}

// Rights come from the folder on Windows: the copy is created with the folder's inherited
// permissions.
std::optional<std::uint32_t> NativeFile::ReadWriteRights() const {
    return std::nullopt;
}

void NativeFile::SetRights(std::uint32_t, std::error_code&) {}

std::optional<std::uint32_t> ReadWriteRightsAt(const Folder&, const std::filesystem::path&) {
    return std::nullopt;
}

void NativeFile::Close(std::error_code& error) {
    if (handle_ != 0 && !CloseHandle(AsHandle(handle_))) {
        error = LastError();
    }
    handle_ = 0;
}

void RenameOver(const Folder& folder, const std::filesystem::path& from,
                const std::filesystem::path& to, std::error_code& error) {
    const std::wstring source = PathIn(folder, from);
    const std::wstring target = PathIn(folder, to);
    // Another run that has just put its file there still holds it for a moment, and a program
    // may hold it briefly (an indexer, an antivirus): the replace is tried again for a while.
    // "Access denied" stays only where no program was seen holding the file: then it is the
    // rights.
    bool held = false;
    for (int waited = 0;; waited += detail::kReplaceRetryMs) {
        if (MoveFileExW(source.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            error.clear();
            return;
        }
        error = LastError();
        if (!IsSystemError(error, ERROR_ACCESS_DENIED) &&
            error != MakeErrorCode(FileRefusal::InUseByAnotherProgram)) {
            return;
        }
        const Holder holder = HolderOf(target);
        held = held || holder != Holder::None;
        if (holder == Holder::SharesDeletion &&
            (RenameWithPosixSemantics(source, target) ||
             ReplaceMovingAside(source, target, PathIn(folder, FreshTemporaryPathFor(to))))) {
            error.clear();
            return;
        }
        if (waited >= detail::kLongestReplaceWaitMs || StopRequested()) {
            break;
        }
        Sleep(detail::kReplaceRetryMs);
    }
    if (held) {
        error = MakeErrorCode(FileRefusal::InUseByAnotherProgram);
    }
}

// MOVEFILE_WRITE_THROUGH has the rename on the disk before RenameOver returns; Windows offers no
// flush of a folder's names beyond that.
void SyncFolder(const Folder&, std::error_code& error) {
    if (FolderSyncStandIn()) {
        error = FolderSyncStandIn()();
    }
}

void RemoveFileQuietly(const Folder& folder, const std::filesystem::path& path) {
    DeleteFileW(PathIn(folder, path).c_str());
}

void EmptyOrRemoveQuietly(const Folder& folder, const std::filesystem::path& path) {
    const std::wstring name = PathIn(folder, path);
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

}  // namespace tavrel
