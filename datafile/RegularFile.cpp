/*
 * Turns away a path that names something other than a regular file by asking the file system for
 * its type, and puts the kind found into the error's words.
 */
#include "RegularFile.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "FileError.h"

namespace tavrel {
namespace {

const char* KindName(std::filesystem::file_type type) {
    using std::filesystem::file_type;
    switch (type) {
        case file_type::directory:
            return "a directory";
        case file_type::fifo:
            return "a FIFO (named pipe)";
        case file_type::character:
            return "a character device";
        case file_type::block:
            return "a block device";
        case file_type::socket:
            return "a socket";
        default:
            return "of an unknown kind";
    }
}

}  // namespace

void RequireRegularFile(const QString& path, const std::filesystem::path& native) {
    std::error_code error;
    // status() only looks at the name: it never opens the file, so a FIFO cannot block here.
    const std::filesystem::file_status status = std::filesystem::status(native, error);
    // status() reports a failure through `error` here instead of throwing. not_found is tested by
    // itself, so a missing file passes whether or not `error` is set for it.
    if (error || status.type() == std::filesystem::file_type::regular ||
        status.type() == std::filesystem::file_type::not_found) {
        return;
    }
    // Only an existing object of another kind gets this far, so KindName needs no case for a
    // regular or a missing file.
    throw FileError("Cannot open file \"" + path.toStdString() + "\": it is " +
                    KindName(status.type()) + ", not a regular file");
}

}  // namespace tavrel
