// NativeFile on POSIX systems: descriptors opened without following links, advisory locks for
// ownership.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "NativeFile.h"
#include "NativeFileInternal.h"
#include "StopRequest.h"

namespace tavrel {

using detail::FlushStandIn;
using detail::FolderSyncStandIn;
using detail::kCreateAttempts;
using detail::kLargestWrite;
using detail::WriteStandIn;

const std::intptr_t Folder::kCurrent = AT_FDCWD;
const std::intptr_t NativeFile::kClosed = -1;

namespace {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

int Dir(const Folder& folder) {
    return static_cast<int>(folder.NativeHandle());
}

// What stands at `name` in the folder, the link itself for a link; false when nothing does.
bool StatAt(const Folder& folder, const std::filesystem::path& name, struct stat& status) {
    return fstatat(Dir(folder), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

bool IsLink(const Folder& folder, const std::filesystem::path& name) {
    struct stat status {};
    return StatAt(folder, name, status) && S_ISLNK(status.st_mode);
}

// Whether `name` still names the file open as `fd`: another run may have renamed or removed it
// between the open and the lock.
bool StillAtName(int fd, const Folder& folder, const std::filesystem::path& name) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && StatAt(folder, name, named) &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Whether the open `fd` is a regular file, its status in `status`; else why not in `error`.
bool IsOpenRegularFile(int fd, struct stat& status, std::error_code& error) {
    if (fstat(fd, &status) != 0) {
        error = LastError();
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = MakeErrorCode(FileRefusal::NotARegularFile);
        return false;
    }
    return true;
}

}  // namespace

std::error_code DiskFullError() {
    return {ENOSPC, std::generic_category()};
}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
    if (this != &other) {
        std::error_code ignored;
        Close(ignored);
        handle_ = std::exchange(other.handle_, -1);
        sizeWhenOpened_ = other.sizeWhenOpened_;
    }
    return *this;
}

Folder Folder::Open(const std::filesystem::path& path, std::error_code& error) {
    Folder folder;
    folder.path_ = path;
    if (path.empty()) {
        return folder;
    }
#ifdef O_PATH
    constexpr int kOnlyToFindFiles = O_PATH;
#else
    constexpr int kOnlyToFindFiles = O_RDONLY;
#endif
    folder.handle_ = open(path.c_str(), kOnlyToFindFiles | O_DIRECTORY | O_CLOEXEC);
    if (folder.handle_ < 0) {
        folder.handle_ = AT_FDCWD;
        error = LastError();
    }
    return folder;
}

Folder::Folder(Folder&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, AT_FDCWD)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        if (handle_ != AT_FDCWD) {
            close(handle_);
        }
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, AT_FDCWD);
    }
    return *this;
}

Folder::~Folder() {
    if (handle_ != AT_FDCWD) {
        close(handle_);
    }
}

std::intptr_t Folder::NativeHandle() const {
    return handle_;
}

NativeFile NativeFile::OpenForAppend(const Folder& folder, const std::filesystem::path& name,
                                     std::error_code& error) {
    // O_NONBLOCK keeps a pipe at the name from stopping the run; regular files ignore it.
    const int fd =
        openat(Dir(folder), name.c_str(),
               O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const std::error_code failure = LastError();
        struct stat named {};
        if (IsLink(folder, name)) {
            error = MakeErrorCode(FileRefusal::LinkAtName);
        } else if (StatAt(folder, name, named) && !S_ISREG(named.st_mode)) {
            // A pipe with no reader says "No such device or address"; the program's words are
            // clearer.
            error = MakeErrorCode(FileRefusal::NotARegularFile);
        } else {
            error = failure;
        }
        return {};
    }
    NativeFile file;
    file.handle_ = fd;
    struct stat status {};
    if (!IsOpenRegularFile(fd, status, error)) {
        return {};
    }
    // Another name of the same file may be one its owner never meant this run to write.
    if (status.st_nlink > 1) {
        error = MakeErrorCode(FileRefusal::HardLinkAtName);
        return {};
    }
    // Runs sharing the log take turns: each appends whole, and a cut-back after a failed append
    // reaches back to where this run began, never into another run's entry. A file system
    // without locks (some network shares) lets the append go ahead unlocked.
    // A lock held far longer than any append takes (by a hung run, or by anyone who can read
    // the file) is waited for a while only, then the append goes ahead unlocked; so it does at
    // once after a stop request, which the run answers within a second.
    for (int waited = 0; flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK &&
                         waited < detail::kLongestLockWaitMs && !StopRequested();
         waited += detail::kLockRetryMs) {
        usleep(detail::kLockRetryMs * 1000);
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
NativeFile NativeFile::CreateTemporary(const Folder& folder, const std::filesystem::path& name,
                                       std::error_code& error, std::uint32_t rights) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const int fd =
            openat(Dir(folder), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   static_cast<mode_t>(rights & 0666));
        if (fd >= 0) {
            NativeFile file;
            file.handle_ = fd;
            // Another run may take the fresh file for a leftover in the instant before the lock.
            // A file system without locks (some network shares) still lets the write go ahead.
            const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
            if ((locked || errno != EWOULDBLOCK) && StillAtName(fd, folder, name)) {
                return file;
            }
            continue;
        }
        if (errno != EEXIST) {
            error = LastError();
            return {};
        }

        const int other =
            openat(Dir(folder), name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (other < 0) {
            const std::error_code failure = LastError();
            if (failure == std::errc::no_such_file_or_directory) {
                continue;
            }
            if (!IsLink(folder, name)) {
                error = failure;
                return {};
            }
            if (unlinkat(Dir(folder), name.c_str(), 0) != 0 && errno != ENOENT) {
                error = LastError();
                return {};
            }
            continue;
        }
        NativeFile found;
        found.handle_ = other;
        struct stat status {};
        if (fstat(other, &status) != 0 || !S_ISREG(status.st_mode)) {
            error = MakeErrorCode(FileRefusal::NotARegularFile);
            return {};
        }
        if (flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            error = MakeErrorCode(FileRefusal::InUseByAnotherRun);
            return {};
        }
        if (StillAtName(other, folder, name) && unlinkat(Dir(folder), name.c_str(), 0) != 0 &&
            errno != ENOENT) {
            error = LastError();
            return {};
        }
    }
    error = MakeErrorCode(FileRefusal::InUseByAnotherRun);
    return {};
}

bool NativeFile::IsOpen() const {
    return handle_ >= 0;
}

std::intptr_t NativeFile::NativeHandle() const {
    return handle_;
}

void NativeFile::Write(std::string_view bytes, std::error_code& error) {
    while (!bytes.empty()) {
        const std::size_t size = std::min(bytes.size(), kLargestWrite);
        const std::size_t allowed = WriteStandIn() ? std::min(WriteStandIn()(size), size) : size;
        if (allowed == 0) {
            error = DiskFullError();
            return;
        }
        const ssize_t written = write(handle_, bytes.data(), allowed);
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

void NativeFile::WriteUncached(std::string_view bytes, std::error_code& error) {
#if defined(O_DIRECT)
    // Below this the cache costs little, and a direct write waits for the disk.
    constexpr std::size_t kWorthIt = std::size_t{1} << 20;
    // A multiple of every logical block size in use; the buffer, the file offset and each
    // length must be aligned to it.
    constexpr std::size_t kBlock = 4096;
    constexpr std::size_t kBuffer = std::size_t{4} << 20;
    // The test's stand-in disk sees every byte through Write.
    const bool large = bytes.size() >= kWorthIt && !WriteStandIn();
    const off_t offset = large ? lseek(handle_, 0, SEEK_CUR) : -1;
    const int flags = large ? fcntl(handle_, F_GETFL) : -1;
    if (offset >= 0 && static_cast<std::size_t>(offset) % kBlock == 0 && flags >= 0 &&
        fcntl(handle_, F_SETFL, flags | O_DIRECT) == 0) {
        // Bytes already aligned are written where they are (the caller keeps them unchanged
        // until this returns); others are copied through an aligned buffer of our own, hot in
        // the processor's cache.
        const bool aligned = reinterpret_cast<std::uintptr_t>(bytes.data()) % kBlock == 0;
        const std::unique_ptr<char, decltype(&std::free)> buffer(
            aligned ? nullptr : static_cast<char*>(std::aligned_alloc(kBlock, kBuffer)),
            &std::free);
        while ((aligned || buffer) && bytes.size() >= kBlock) {
            const std::size_t size =
                std::min(aligned ? kLargestWrite : kBuffer, bytes.size() / kBlock * kBlock);
            if (!aligned) {
                std::memcpy(buffer.get(), bytes.data(), size);
            }
            const ssize_t written = write(handle_, aligned ? bytes.data() : buffer.get(), size);
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written < 0 && errno != EINVAL) {
                error = LastError();
                break;
            }
            // A file system that refuses direct writes after all (EINVAL), or a short write
            // (the disk filling up): Write takes over from here and says what the system says.
            if (written <= 0) {
                break;
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
            if (static_cast<std::size_t>(written) < size) {
                break;
            }
        }
        fcntl(handle_, F_SETFL, flags);
        if (error) {
            return;
        }
    }
#endif
    Write(bytes, error);
}

void NativeFile::Truncate(std::uint64_t size, std::error_code& error) {
    if (ftruncate(handle_, static_cast<off_t>(size)) != 0) {
        error = LastError();
    }
}

void NativeFile::Flush(std::error_code& error) {
    if (FlushStandIn()) {
        error = FlushStandIn()();
        return;
    }
    if (fsync(handle_) != 0) {
        error = LastError();
    }
}

NativeFile NativeFile::OpenForReading(const Folder& folder, const std::filesystem::path& name,
                                      std::error_code& error) {
    // O_NONBLOCK: a pipe at the name cannot stop the run here; it is refused below.
    const int fd = openat(Dir(folder), name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = LastError();
        return {};
    }
    NativeFile file;
    file.handle_ = fd;
    struct stat status {};
    if (!IsOpenRegularFile(fd, status, error)) {
        return {};
    }
    // Reads block as usual from here on.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.sizeWhenOpened_ = static_cast<std::uint64_t>(status.st_size);
    return file;
}

std::intptr_t NativeFile::Release() {
    return std::exchange(handle_, -1);
}

std::optional<std::uint32_t> NativeFile::ReadWriteRights() const {
    struct stat status {};
    if (fstat(handle_, &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(status.st_mode & 0666);
}

std::optional<std::uint32_t> ReadWriteRightsAt(const Folder& folder,
                                               const std::filesystem::path& name) {
    struct stat status {};
    if (!StatAt(folder, name, status) || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(status.st_mode & 0666);
}

void NativeFile::SetRights(std::uint32_t rights, std::error_code& error) {
    if (fchmod(handle_, static_cast<mode_t>(rights & 0666)) != 0) {
        error = LastError();
    }
}

void NativeFile::Close(std::error_code& error) {
    if (handle_ >= 0 && close(handle_) != 0) {
        error = LastError();
    }
    handle_ = -1;
}

void RenameOver(const Folder& folder, const std::filesystem::path& from,
                const std::filesystem::path& to, std::error_code& error) {
    if (renameat(Dir(folder), from.c_str(), Dir(folder), to.c_str()) != 0) {
        error = LastError();
    }
}

void SyncFolder(const Folder& folder, std::error_code& error) {
    if (FolderSyncStandIn()) {
        error = FolderSyncStandIn()();
        return;
    }
    // The held descriptor only finds files (O_PATH); syncing takes one opened for reading.
    const int fd = openat(Dir(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return;  // a folder others may write but this process not read: the rename stands
    }
    // EINVAL: a file system that keeps no folder to sync (some network and FUSE ones).
    if (fsync(fd) != 0 && errno != EINVAL) {
        error = LastError();
    }
    close(fd);
}

void RemoveFileQuietly(const Folder& folder, const std::filesystem::path& name) {
    unlinkat(Dir(folder), name.c_str(), 0);
}

void EmptyOrRemoveQuietly(const Folder& folder, const std::filesystem::path& name) {
    const int fd =
        openat(Dir(folder), name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat status {};
        const bool emptied =
            fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ftruncate(fd, 0) == 0;
        close(fd);
        if (emptied) {
            return;
        }
    }
    unlinkat(Dir(folder), name.c_str(), 0);
}

}  // namespace tavrel
