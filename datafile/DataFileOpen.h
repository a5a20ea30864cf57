#pragma once

#include <QFile>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "NativeFile.h"
#include "OpenFileState.h"

namespace tavrel {

// Opens the data file for reading into `file` (not yet open), with `mode` added to ReadOnly.
// A folder, a pipe or a device at the name is refused before it is opened, so nothing can
// block here. Throws FileError naming the path.
// On Windows the file is opened by the system from its full path (UNC, \\?\ and \\.\ included)
// and shared with readers only until it is closed: a file that another program still has open
// for writing is refused with "it is being written by another program". `file` then reads from
// that handle and has no file name of its own: errors after the open name `path`.
// Returns what the file was at the open, for RequireReadUnchanged.
std::optional<FileSnapshot> OpenDataFile(const QString& path, QFile& file,
                                         QIODevice::OpenMode mode = {});

// The data file's folder, held open while the file is read, so that what is written beside the
// file lands in the folder it was read from, whatever is swapped on its path meanwhile.
struct DataFileFolder {
    Folder folder;
    std::filesystem::path path;  // the data file's path as the system takes it (NativePath)
    // The data file's name in it: as it is on the disk where the system knows (Windows, whatever
    // case or 8.3 spelling was typed), else as typed.
    std::filesystem::path name;
    std::optional<std::uint32_t> rights;  // the data file's read and write bits (POSIX)
    std::optional<FileSnapshot> opened;   // what the file was at the open
};

// OpenDataFile, through the folder it opens first and returns.
DataFileFolder OpenDataFileInFolder(const QString& path, QFile& file,
                                    QIODevice::OpenMode mode = {});

// Once the read of the data file has ended, `bytesRead` bytes in: throws FileError "Cannot read
// file "<path>": the data file changed while it was read" when its size or last write is no
// longer what it was at the open, or the read ended short of the size found then. What was read
// may then be cut short or a mix of two versions, and must neither be sent nor copied. A file
// replaced by a rename meanwhile is another file: the one read stayed whole.
void RequireReadUnchanged(const QFile& file, const std::optional<FileSnapshot>& opened,
                          qint64 bytesRead, const QString& path);

namespace seams {
// Runs at the start of RequireReadUnchanged, so that tests can change the file at the very end
// of its read; an empty function removes it.
void SetBeforeChangeCheck(std::function<void()> seam);
}  // namespace seams

}  // namespace tavrel
