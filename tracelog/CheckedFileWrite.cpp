#include "CheckedFileWrite.h"

#include <QFile>

#include "FileError.h"

namespace tavrel {

FileError MakeFileError(const char* action, const QFileDevice& file) {
    return FileError(std::string("Cannot ") + action + " file \"" + file.fileName().toStdString() +
                     "\": " + file.errorString().toStdString());
}

void WriteFileChecked(const QString& path, WriteMode mode,
                      std::initializer_list<std::string_view> pieces) {
    QFile file(path);
    const QIODevice::OpenMode openMode = mode == WriteMode::Append
                                             ? QIODevice::WriteOnly | QIODevice::Append
                                             : QIODevice::WriteOnly | QIODevice::Truncate;
    if (!file.open(openMode)) {
        throw MakeFileError(mode == WriteMode::Append ? "open" : "create", file);
    }
    for (const std::string_view piece : pieces) {
        const auto size = static_cast<qint64>(piece.size());
        if (file.write(piece.data(), size) != size) {
            throw MakeFileError("write", file);
        }
    }
    if (!file.flush()) {
        throw MakeFileError("write", file);
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        throw MakeFileError("close", file);
    }
}

}  // namespace tavrel
