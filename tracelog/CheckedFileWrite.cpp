#include "CheckedFileWrite.h"

#include <QFile>
#include <QRandomGenerator>
#include <filesystem>
#include <system_error>

#include "FileError.h"

namespace tavrel {
namespace {

std::filesystem::path ToPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

void WritePieces(QFile& file, std::initializer_list<std::string_view> pieces) {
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

void Append(const QString& path, std::initializer_list<std::string_view> pieces) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw MakeFileError("open", file);
    }
    WritePieces(file, pieces);
}

// A fresh file beside the target, created with the permissions a new file gets there.
void OpenBeside(const QString& path, QFile& temporary) {
    for (int attempt = 0;; ++attempt) {
        temporary.setFileName(
            QStringLiteral("%1.%2.tmp")
                .arg(path)
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        if (temporary.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return;
        }
        if (attempt == 8 || !temporary.exists()) {
            throw FileError("Cannot create file \"" + path.toStdString() +
                            "\": " + temporary.errorString().toStdString());
        }
    }
}

void Replace(const QString& path, std::initializer_list<std::string_view> pieces) {
    QFile temporary;
    OpenBeside(path, temporary);
    try {
        // A file that is replaced keeps the access rights it was given.
        if (QFile::exists(path)) {
            temporary.setPermissions(QFile::permissions(path));
        }
        WritePieces(temporary, pieces);
        std::error_code error;
        std::filesystem::rename(ToPath(temporary.fileName()), ToPath(path), error);
        if (error) {
            throw FileError("Cannot replace file \"" + path.toStdString() +
                            "\": " + error.message());
        }
    } catch (...) {
        temporary.close();
        QFile::remove(temporary.fileName());
        throw;
    }
}

}  // namespace

FileError MakeFileError(const char* action, const QFileDevice& file) {
    return FileError(std::string("Cannot ") + action + " file \"" + file.fileName().toStdString() +
                     "\": " + file.errorString().toStdString());
}

void WriteFileChecked(const QString& path, WriteMode mode,
                      std::initializer_list<std::string_view> pieces) {
    if (mode == WriteMode::Append) {
        Append(path, pieces);
    } else {
        Replace(path, pieces);
    }
}

}  // namespace tavrel
