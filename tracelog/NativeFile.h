#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace tavrel {

// Why a file was refused although the system would have let it be opened.
enum class FileRefusal {
    // A symbolic link stands at the name; what it points to is never written.
    LinkAtName = 1,
    // A directory, device, pipe or the like stands at the name.
    NotARegularFile,
    // Another run is writing this temporary file right now (POSIX, where runs lock it).
    InUseByAnotherRun,
    // Another program holds the file open in a way that shuts this one out (Windows, where the
    // system cannot tell another run from any other program).
    InUseByAnotherProgram,
};
std::error_code MakeErrorCode(FileRefusal refusal);

// The error this system gives when the disk is full.
std::error_code DiskFullError();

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
    static NativeFile OpenForAppend(const std::filesystem::path& path, std::error_code& error);

    // Creates the empty file `path`, which only this process writes until it is closed: a file
    // left at that name by a run that was killed is removed first, one that another run (on
    // Windows, any other program) holds now is refused, and a link found there is removed, never
    // followed.
    static NativeFile CreateTemporary(const std::filesystem::path& path, std::error_code& error);

    bool IsOpen() const;
    // The size the file had when it was opened (for an append, once the lock was taken).
    std::uint64_t SizeWhenOpened() const { return sizeWhenOpened_; }
    // Writes all the bytes; after a failure some of them may have reached the file.
    void Write(std::string_view bytes, std::error_code& error);
    // Cuts the file back to `size` bytes.
    void Truncate(std::uint64_t size, std::error_code& error);
    // Waits until the written bytes are on the disk, so that a late write error shows here.
    void Flush(std::error_code& error);
    // Gives this file the read, write and execute rights of the regular file at `path`, when one
    // stands there: a link's target never lends its rights, nor do set-user-id and similar bits.
    // On Windows, where rights come from the folder, it does nothing.
    void CopyRightsOf(const std::filesystem::path& path, std::error_code& error);
    void Close(std::error_code& error);

    // The system's handle: a file descriptor on POSIX, a HANDLE on Windows.
    std::intptr_t NativeHandle() const;

  private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::uint64_t sizeWhenOpened_ = 0;
};

// Renames `from` to `to` in one step, replacing the file or link that stands at `to`.
void RenameOver(const std::filesystem::path& from, const std::filesystem::path& to,
                std::error_code& error);

// Removes the file at `path` (a link itself, not its target), if it can.
void RemoveFileQuietly(const std::filesystem::path& path);

// Empties the regular file at `path` where it stands, which needs no room on the disk, or else
// removes it; a link there is removed, never followed. For a file that must not keep what it
// held when it cannot be replaced.
void EmptyOrRemoveQuietly(const std::filesystem::path& path);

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

}  // namespace seams

}  // namespace tavrel
