#pragma once

#include <filesystem>

namespace tavrel {

// The full path of `path` as the system itself resolves it, a relative one against the current
// folder, in the form its file calls take; empty when the system cannot make one. On Windows it
// comes from GetFullPathNameW, which knows every root a user may write (C:\, \\server\share\,
// \\?\ and \\.\) where the C++ library puts the current drive in front of the last three; a
// path too long for the ordinary calls gets the \\?\ (or \\?\UNC\) form.
std::filesystem::path::string_type SystemPath(const std::filesystem::path& path);

}  // namespace tavrel
