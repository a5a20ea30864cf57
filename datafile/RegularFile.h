#pragma once

#include <QString>
#include <filesystem>

namespace tavrel {

// The transfers read regular files only: a FIFO would block the run for ever in its open, a
// device would be read without end or get a copy made beside it, a directory holds no data.
// Throws FileError naming the file and what it is when the path names anything else; links
// are followed, so a link to a regular file passes. A path that cannot be examined (a missing
// file among others) passes, for the open that follows to report in its own words. `native` is
// `path` as the system takes it (NativePath); the words name `path` as it was given.
void RequireRegularFile(const QString& path, const std::filesystem::path& native);

}  // namespace tavrel
