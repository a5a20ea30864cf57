#include "CheckedFileWrite.h"

#include <QString>
#include <filesystem>
#include <system_error>

#include "FileError.h"
#include "NativeFile.h"
#include "TemporaryFileCleanup.h"
#include "TemporaryName.h"

namespace tavrel {
namespace {

std::filesystem::path ToPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

// The system's own words for the error, in the user's language on Windows.
std::string Reason(const std::error_code& error) {
#ifdef _WIN32
    if (error.category() == std::system_category()) {
        return qt_error_string(error.value()).toStdString();
    }
#endif
    return error.message();
}

// Always names the file the caller gave, which the user knows, never a temporary one.
FileError Failure(const char* action, const QString& path, const std::error_code& error) {
    return FileError(std::string("Cannot ") + action + " file \"" + path.toStdString() +
                     "\": " + Reason(error));
}

void WritePieces(NativeFile& file, std::initializer_list<std::string_view> pieces,
                 std::error_code& error) {
    for (const std::string_view piece : pieces) {
        file.Write(piece, error);
        if (error) {
            return;
        }
    }
}

void Append(const QString& path, std::initializer_list<std::string_view> pieces) {
    std::error_code error;
    NativeFile file = NativeFile::OpenForAppend(ToPath(path), error);
    if (error) {
        throw Failure("open", path, error);
    }
    WritePieces(file, pieces, error);
    if (error) {
        // Whole entries only: what reached the file is taken back, so the next entry does not
        // start in the middle of a line.
        std::error_code ignored;
        file.Truncate(file.SizeWhenOpened(), ignored);
        file.Close(ignored);
        throw Failure("write", path, error);
    }
    file.Close(error);
    if (error) {
        throw Failure("close", path, error);
    }
}

// Written beside the target, then renamed over it. QSaveFile would do the same, but it writes
// through a link found at the name, and its temporary name is new at every run, so a killed
// run's leftover would never be found again.
void Replace(const QString& path, std::initializer_list<std::string_view> pieces) {
    const std::filesystem::path target = ToPath(path);
    std::filesystem::path temporary = TemporaryPathFor(target);
    std::error_code error;
    NativeFile file = NativeFile::CreateTemporary(temporary, error);
    if (error) {
        // Whatever stands at the fixed name and cannot be cleared (another run writing, a file
        // another program holds or another user owns, a folder, a pipe), this run writes under a
        // name of its own: a leftover never blocks a run.
        error.clear();
        temporary = FreshTemporaryPathFor(target);
        file = NativeFile::CreateTemporary(temporary, error);
    }
    if (error) {
        throw Failure("create", path, error);
    }
    const TemporaryFileCleanup cleanup(temporary, file);
    const auto fail = [&](const char* action) {
        std::error_code ignored;
        file.Close(ignored);
        RemoveFileQuietly(temporary);
        return Failure(action, path, error);
    };

    file.CopyRightsOf(target, error);
    if (error) {
        throw fail("create");
    }
    WritePieces(file, pieces, error);
    if (!error) {
        file.Flush(error);
    }
    if (error) {
        throw fail("write");
    }
    // Renamed while still open, so that no other run can take the finished file for a leftover.
    RenameOver(temporary, target, error);
    if (error) {
        throw fail("replace");
    }
    file.Close(error);
    if (error) {
        throw Failure("close", path, error);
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
