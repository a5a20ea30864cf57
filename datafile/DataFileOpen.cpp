#include "DataFileOpen.h"

#include "FileError.h"
#include "FileReadOpen.h"
#include "PathText.h"
#include "RegularFile.h"

#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

namespace tavrel {
namespace {

FileError CannotOpen(const QString& path, const std::string& reason) {
    return FileError("Cannot open file \"" + path.toStdString() + "\": " + reason);
}

std::function<void()>& BeforeChangeCheck() {
    static std::function<void()> seam;
    return seam;
}

}  // namespace

namespace seams {

void SetBeforeChangeCheck(std::function<void()> seam) {
    BeforeChangeCheck() = std::move(seam);
}

}  // namespace seams

std::optional<FileSnapshot> OpenDataFile(const QString& path, QFile& file,
                                         QIODevice::OpenMode mode) {
    return OpenDataFileInFolder(path, file, mode).opened;
}

void RequireReadUnchanged(const QFile& file, const std::optional<FileSnapshot>& opened,
                          qint64 bytesRead, const QString& path) {
    if (BeforeChangeCheck()) {
        BeforeChangeCheck()();
    }
    // A file the system could not describe at the open is read as it comes.
    if (!opened) {
        return;
    }
    const std::optional<FileSnapshot> now = SnapshotOf(file.handle());
    if (!now || *now != *opened || bytesRead < 0 ||
        static_cast<std::uint64_t>(bytesRead) != opened->size) {
        throw FileError("Cannot read file \"" + path.toStdString() +
                        "\": the data file changed while it was read");
    }
}

DataFileFolder OpenDataFileInFolder(const QString& path, QFile& file, QIODevice::OpenMode mode) {
    // The one conversion of the path: everything downstream takes it from here.
    const std::filesystem::path target = NativePath(path);
    RequireRegularFile(path, target);
    DataFileFolder opened;
    opened.path = target;
    opened.name = target.filename();
    std::error_code error;
    opened.folder = Folder::Open(target.parent_path(), error);
    if (error) {
        throw CannotOpen(path, error.message());
    }
    const ReadOpening reading = OpenFileForReading(opened.folder, opened.name, target, file, mode);
    if (!reading.failure.empty()) {
        throw CannotOpen(path, reading.failure);
    }
    opened.rights = reading.rights;
    // What is written beside the file is named after it, not after how its path was typed.
    if (std::filesystem::path onDisk = NameOnDisk(file.handle()); !onDisk.empty()) {
        opened.name = std::move(onDisk);
    }
    opened.opened = SnapshotOf(file.handle());
    return opened;
}

}  // namespace tavrel
