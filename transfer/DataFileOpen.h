#pragma once

#include <QFile>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "NativeFile.h"

namespace tavrel {

// Opens the data file for reading into `file` (not yet open), with `mode` added to ReadOnly.
// A folder, a pipe or a device at the name is refused before it is opened, so nothing can
// block here. Throws FileError naming the path.
// On Windows the file is opened by the system from its full path (UNC, \\?\ and \\.\ included)
// and shared with readers only until it is closed: a file that another program still has open
// for writing is refused with "it is being written by another program". `file` then reads from
// that handle and has no file name of its own: errors after the open name `path`.
void OpenDataFile(const QString& path, QFile& file, QIODevice::OpenMode mode = {});

// The data file's folder, held open while the file is read, so that what is written beside the
// file lands in the folder it was read from, whatever is swapped on its path meanwhile.
struct DataFileFolder {
    Folder folder;
    std::filesystem::path name;           // the data file's name in it
    std::optional<std::uint32_t> rights;  // the data file's read and write bits (POSIX)
};

// OpenDataFile, through the folder it opens first and returns.
DataFileFolder OpenDataFileInFolder(const QString& path, QFile& file,
                                    QIODevice::OpenMode mode = {});

}  // namespace tavrel
