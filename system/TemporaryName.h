#pragma once

#include <filesystem>

namespace tavrel {

// The name under which a replacement of `target` is written before it takes the target's place:
// in the same folder, the target's own name, a short hash of it and ".tmp". It is the same at
// every run, so a file left by a run that was killed is found and removed by the next one rather
// than piling up, and it is never longer than 255 bytes, the limit of a name on common file
// systems: a long name is shortened, and the hash keeps such names of one folder apart.
std::filesystem::path TemporaryPathFor(const std::filesystem::path& target);

// A name for the same use that no other run picks: the fixed name with 8 random hex digits
// before ".tmp", for when something this run cannot clear stands at the fixed name.
std::filesystem::path FreshTemporaryPathFor(const std::filesystem::path& target);

}  // namespace tavrel
