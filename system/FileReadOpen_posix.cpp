/*
 * Opens through NativeFile, which refuses anything but a regular file, then hands the descriptor
 * over to the QFile.
 */
#include <unistd.h>

#include "FileReadOpen.h"

namespace tavrel {

ReadOpening OpenFileForReading(const Folder& folder, const std::filesystem::path& name,
                               const std::filesystem::path&, QFile& file,
                               QIODevice::OpenMode mode) {
    std::error_code error;
    NativeFile native = NativeFile::OpenForReading(folder, name, error);
    if (error) {
        return {error.message(), {}};
    }
    // The rights are read before Release, which leaves `native` without a descriptor to ask.
    ReadOpening opening{{}, native.ReadWriteRights()};
    const int fd = static_cast<int>(native.Release());
    if (!file.open(fd, QIODevice::ReadOnly | mode, QFileDevice::AutoCloseHandle)) {
        opening.failure = file.errorString().toStdString();
        ::close(fd);
    }
    return opening;
}

}  // namespace tavrel
