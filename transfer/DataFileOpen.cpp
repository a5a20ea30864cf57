#include "DataFileOpen.h"

#include "FileError.h"
#include "RegularFile.h"

namespace tavrel {

void OpenDataFile(const QString& path, QFile& file, QIODevice::OpenMode mode) {
    RequireRegularFile(path);
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly | mode)) {
        throw MakeFileError("open", file);
    }
}

}  // namespace tavrel
