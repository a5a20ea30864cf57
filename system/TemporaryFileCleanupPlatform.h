#pragma once

#include <cstdint>
#include <filesystem>

// The system's side of removing temporary files at a stop: TemporaryFileCleanup_posix.cpp or
// TemporaryFileCleanup_win.cpp.
namespace tavrel::platform {

// Removes the file at the full path `path`, open here as `handle`, while it is still temporary.
// Called from a stop's handler: it may neither allocate nor lock.
void RemoveTemporaryFile(const std::filesystem::path::value_type* path, std::intptr_t handle);

}  // namespace tavrel::platform
