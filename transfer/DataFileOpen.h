#pragma once

#include <QFile>
#include <QString>

namespace tavrel {

// Opens the data file for reading into `file` (not yet open), with `mode` added to ReadOnly.
// A folder, a pipe or a device at the name is refused before it is opened, so nothing can
// block here. Throws FileError naming the path.
void OpenDataFile(const QString& path, QFile& file, QIODevice::OpenMode mode = {});

}  // namespace tavrel
