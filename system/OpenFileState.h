#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// What the system says of a file open for reading, asked through its descriptor (a C runtime
// descriptor, as QFile::handle gives it), never through its path: another file may stand at
// the path by now.
namespace tavrel {

// The file's size and when it was last written (nanoseconds on POSIX, the system's 100 ns ticks
// on Windows) at one moment. Two snapshots of one open file that differ tell that it was
// written in between.
struct FileSnapshot {
    std::uint64_t size = 0;
    std::int64_t lastWritten = 0;
    bool operator==(const FileSnapshot&) const = default;
};

// None when the system cannot say.
std::optional<FileSnapshot> SnapshotOf(int descriptor);

// The file's own name in its folder, as it is on the disk: on Windows its long name in its own
// letter case, whatever spelling opened it (another case, an 8.3 name). Empty where names are
// taken as typed (POSIX) or the system cannot say.
std::filesystem::path NameOnDisk(int descriptor);

// Whether the system's file names ignore letter case (Windows), so that a name is matched as
// the system matches it.
bool FileNamesIgnoreCase();

}  // namespace tavrel
