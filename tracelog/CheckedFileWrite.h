#pragma once

#include <QString>
#include <initializer_list>
#include <string_view>

namespace tavrel {

enum class WriteMode {
    // At the end of the file, which is created when absent. A symbolic link at the name is
    // refused, never written through, and a write that fails part-way is cut back, so the file
    // only ever gains whole writes.
    Append,
    // A new file with these contents takes the name's place in its folder at once: a reader
    // sees the old file or the new one, whole, and a link found there is replaced, never
    // written through. The new file has the access rights of the regular file it replaces, if
    // one stood there. No temporary file outlives the write, nor a process stopped by SIGTERM,
    // SIGINT or SIGHUP; one left by a killed run is removed by the next write to that name.
    Replace,
};

// Writes the pieces one after the other, checking every step; the first failure throws
// FileError naming `path` and the system's reason. Files are closed before the error leaves,
// and a failed Replace leaves the old file as it was.
void WriteFileChecked(const QString& path, WriteMode mode,
                      std::initializer_list<std::string_view> pieces);

}  // namespace tavrel
