#pragma once

#include <QFile>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "NativeFile.h"

namespace tavrel {

// What OpenFileForReading gives back.
struct ReadOpening {
    std::string failure;                  // why the file could not be opened; empty once open
    std::optional<std::uint32_t> rights;  // the file's read and write bits (POSIX)
};

// Opens a regular file for reading into `file` (not yet open), with `mode` added to ReadOnly,
// so that `file` reads from the system's own open. The failure is worded to follow "Cannot open
// file "<path>": ".
// On POSIX the file is `name` in `folder`, which is held open.
// On Windows it is `path`, completed by the system (UNC, \\?\ and \\.\ included), and shared
// with readers only until it is closed: a file that another program still has open for writing
// is refused ("it is being written by another program"), and so is a device. `file` then has
// no file name of its own.
ReadOpening OpenFileForReading(const Folder& folder, const std::filesystem::path& name,
                               const std::filesystem::path& path, QFile& file,
                               QIODevice::OpenMode mode);

}  // namespace tavrel
