#pragma once

#include <filesystem>

namespace tavrel {

// Where the one-line copy of a data file goes: ".txt" becomes ".json" in the file's own
// name only; a name without ".txt" gets ".json" appended, so the copy never overwrites the
// source. Where file names ignore letter case (Windows, `ignoreCase`), ".TXT" and ".Txt" are
// ".txt" too, as the system itself sees them.
std::filesystem::path SideCopyPath(const std::filesystem::path& source, bool ignoreCase = false);

}  // namespace tavrel
