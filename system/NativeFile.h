#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <system_error>

namespace tavrel {

// Why a file was refused although the system would have let it be opened.
enum class FileRefusal {
    // A symbolic link stands at the name; what it points to is never written.
    LinkAtName = 1,
    // A directory, device, pipe or the like stands at the name.
    NotARegularFile,
    // The file at the name has other names too (hard links): another user's file may be one.
    HardLinkAtName,
    // Another run is writing this temporary file right now (POSIX, where runs lock it).
    InUseByAnotherRun,
    // Another program holds the file open in a way that shuts this one out (Windows, where the
    // system cannot tell another run from any other program).
    InUseByAnotherProgram,
};
std::error_code MakeErrorCode(FileRefusal refusal);

// The error this system gives when the disk is full.
std::error_code DiskFullError();

// A folder held open, so that the files in it are opened, created, renamed and removed in the
// folder that was there when it was opened: a folder on its path swapped for a link afterwards
// leads nothing elsewhere. On POSIX a descriptor that the *at calls work from; on Windows a
// handle that shares neither renaming nor removal, so that the folder stays where it is while
// it is held, and its full path for the calls.
class Folder {
  public:
    // The current folder, found by name at every use.
    Folder() = default;
    // The folder `path` names now; an empty path is the current folder.
    static Folder Open(const std::filesystem::path& path, std::error_code& error);
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder();

    // As given to Open: for messages, and on Windows for the calls.
    const std::filesystem::path& Path() const { return path_; }
    // A descriptor (AT_FDCWD for the current folder) on POSIX, a HANDLE (or null) on Windows.
    std::intptr_t NativeHandle() const;

  private:
    // The current folder's handle: AT_FDCWD on POSIX, null on Windows.
    static const std::intptr_t kCurrent;

    std::filesystem::path path_;
    // A descriptor on POSIX, a HANDLE on Windows.
    std::intptr_t handle_ = kCurrent;
};

// One open file, closed when destroyed, with the few operations the checked write needs on both
// systems. Failures come back as error codes of the system (errno on POSIX, GetLastError on
// Windows), never as exceptions, so that the caller can name the file the user knows.
class NativeFile {
  public:
    NativeFile() = default;
    NativeFile(NativeFile&& other) noexcept;
    NativeFile& operator=(NativeFile&& other) noexcept;
    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;
    ~NativeFile();

    // Opens a file for appending at its end, creating it when absent. A symbolic link at the
    // name is refused, never followed, and so is anything that is not a regular file. The file
    // stays locked against other appenders until it is closed, so that SizeWhenOpened is where
    // this append begins.
    // A file with other names (hard links) is refused too: any of them may be a file its owner
    // never meant this program to write.
    static NativeFile OpenForAppend(const Folder& folder, const std::filesystem::path& name,
                                    std::error_code& error);

    // Creates the empty file `path`, which only this process writes until it is closed: a file
    // left at that name by a run that was killed is removed first, one that another run (on
    // Windows, any other program) holds now is refused, and a link found there is removed, never
    // followed.
    // It is created with `rights` as the process's file-creation mask leaves them (POSIX; on
    // Windows the folder's), so that a file that is to have fewer rights than usual never has
    // more, even for a moment.
    static NativeFile CreateTemporary(const Folder& folder, const std::filesystem::path& name,
                                      std::error_code& error, std::uint32_t rights = 0666);

    // Opens a regular file for reading (a link at the name is followed: it is the operator's to
    // choose); anything else is refused without waiting on it.
    static NativeFile OpenForReading(const Folder& folder, const std::filesystem::path& name,
                                     std::error_code& error);

    bool IsOpen() const;
    // The size the file had when it was opened (for an append, once the lock was taken).
    std::uint64_t SizeWhenOpened() const { return sizeWhenOpened_; }
    // Writes all the bytes; after a failure some of them may have reached the file.
    void Write(std::string_view bytes, std::error_code& error);
    // Writes all the bytes as Write does, for a file that is flushed right after anyway. Where
    // the system allows it (Linux), the whole blocks of a large write go straight to the disk:
    // copying a gigabyte into the system's cache first costs more than the disk takes to write
    // it. The rest, and everything on other systems, goes through Write. Bytes that start on a
    // 4096-byte boundary are written from where they are, others through a buffer of its own.
    void WriteUncached(std::string_view bytes, std::error_code& error);
    // Cuts the file back to `size` bytes.
    void Truncate(std::uint64_t size, std::error_code& error);
    // Waits until the written bytes are on the disk, so that a late write error shows here.
    void Flush(std::error_code& error);
    // The file's read and write bits (POSIX mode & 0666); none on Windows, where rights come
    // from the folder.
    std::optional<std::uint32_t> ReadWriteRights() const;
    // Gives the file these read and write bits and no others: never execute, set-user-id or the
    // like. On Windows it does nothing.
    void SetRights(std::uint32_t rights, std::error_code& error);
    void Close(std::error_code& error);

    // The system's handle: a file descriptor on POSIX, a HANDLE on Windows.
    std::intptr_t NativeHandle() const;
    // Hands the handle over to the caller, who closes it; the object is left closed.
    std::intptr_t Release();

  private:
    // A closed file's handle: -1 on POSIX, null on Windows.
    static const std::intptr_t kClosed;

    // A descriptor on POSIX, a HANDLE on Windows.
    std::intptr_t handle_ = kClosed;
    std::uint64_t sizeWhenOpened_ = 0;
};

// The read and write bits of the regular file at `name`, when one stands there (a link's target
// never lends its rights); none on Windows.
std::optional<std::uint32_t> ReadWriteRightsAt(const Folder& folder,
                                               const std::filesystem::path& name);

// Renames `from` to `to` in the folder in one step, replacing the file or link at `to`.
void RenameOver(const Folder& folder, const std::filesystem::path& from,
                const std::filesystem::path& to, std::error_code& error);

// Waits until the folder's names, a rename just made in it included, are on the disk: a power cut
// can then no longer bring back the old file at a name. On Windows there is nothing more to wait
// for, since RenameOver waits for the disk itself. A file system that cannot sync a folder, or a
// folder this process may not read, is not waited for.
void SyncFolder(const Folder& folder, std::error_code& error);

// Removes the file at `name` (a link itself, not its target), if it can.
void RemoveFileQuietly(const Folder& folder, const std::filesystem::path& name);

// Empties the regular file at `path` where it stands, which needs no room on the disk, or else
// removes it; a link there is removed, never followed. For a file that must not keep what it
// held when it cannot be replaced.
void EmptyOrRemoveQuietly(const Folder& folder, const std::filesystem::path& name);

namespace seams {

// Called before each write with the number of bytes about to be written; it returns how many of
// them the disk takes. Fewer than all makes the write fail after those, as a full disk does.
using WriteHook = std::function<std::size_t(std::size_t bytes)>;

// Installs the hook for every later write; an empty one restores the real disk.
void SetWriteHook(WriteHook hook);

// Called instead of waiting for the disk in Flush; the error it returns is the flush's. It may
// be called on another thread than the one that installed it.
using FlushHook = std::function<std::error_code()>;
void SetFlushHook(FlushHook hook);

// Called instead of SyncFolder's wait, on every system; the error it returns is the sync's.
void SetFolderSyncHook(FlushHook hook);

}  // namespace seams

}  // namespace tavrel
