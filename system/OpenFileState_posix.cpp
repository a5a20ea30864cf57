// An open file's state on POSIX systems, from fstat.
#include <sys/stat.h>

#include "OpenFileState.h"

namespace tavrel {

std::optional<FileSnapshot> SnapshotOf(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) {
        return std::nullopt;
    }
    return FileSnapshot{
        static_cast<std::uint64_t>(status.st_size),
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

// Names are bytes here, each spelling its own: the name as typed is the file's.
std::filesystem::path NameOnDisk(int) {
    return {};
}

bool FileNamesIgnoreCase() {
    return false;
}

}  // namespace tavrel
