/*
 * Puts a relative path under the current folder, reporting failure by value rather than by
 * exception.
 */
#include <system_error>

#include "SystemPath.h"

namespace tavrel {

std::filesystem::path::string_type SystemPath(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // On an empty result TemporaryFileCleanup registers nothing.
    return error ? std::filesystem::path::string_type() : absolute.native();
}

}  // namespace tavrel
