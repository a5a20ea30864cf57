#pragma once

#include <filesystem>

#include "NativeFile.h"

namespace tavrel {

// While it lives, the temporary file at `path`, open as `file`, is removed should the process be
// ended by a stop request before the write is done (StopRequest.h: a stop that is not taken as
// an outcome, or a second one). The stop handlers are installed the first time a file is
// registered. A path too long for the registry is not registered: its temporary name is fixed,
// so the next run removes it anyway.
// Removes the registered files that are still temporary; safe in a signal handler.
void RemoveTemporaryFilesNow();

class TemporaryFileCleanup {
  public:
    TemporaryFileCleanup(const std::filesystem::path& path, const NativeFile& file);
    ~TemporaryFileCleanup();
    TemporaryFileCleanup(const TemporaryFileCleanup&) = delete;
    TemporaryFileCleanup& operator=(const TemporaryFileCleanup&) = delete;

  private:
    int slot_ = -1;
};

}  // namespace tavrel
