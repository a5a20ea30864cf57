#pragma once

#include <filesystem>

namespace tavrel {

// Where the one-line copy of a data file goes: ".txt" becomes ".json" in the file's own
// name only; a name without ".txt" gets ".json" appended, so the copy never overwrites the
// source.
std::filesystem::path SideCopyPath(const std::filesystem::path& source);

}  // namespace tavrel
