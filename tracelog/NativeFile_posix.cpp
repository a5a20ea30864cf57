// NativeFile on POSIX systems: descriptors opened without following links, advisory locks for
// ownership.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "NativeFile.h"
#include "NativeFileInternal.h"

namespace tavrel {

using detail::FlushStandIn;
using detail::kCreateAttempts;
using detail::kLargestWrite;
using detail::WriteStandIn;

namespace {

std::error_code LastError() {
    return {errno, std::generic_category()};
}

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

}  // namespace

std::error_code DiskFullError() {
    return {ENOSPC, std::generic_category()};
}

NativeFile& NativeFile::operator=(NativeFile&& other) noexcept {
    if (this != &other) {
        std::error_code ignored;
        Close(ignored);
        fd_ = std::exchange(other.fd_, -1);
        sizeWhenOpened_ = other.sizeWhenOpened_;
    }
    return *this;
}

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
        const std::size_t allowed = WriteStandIn() ? std::min(WriteStandIn()(size), size) : size;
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

}  // namespace tavrel
