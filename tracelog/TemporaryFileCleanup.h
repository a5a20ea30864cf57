#pragma once

#include <filesystem>

#include "NativeFile.h"

namespace tavrel {

// While it lives, the temporary file at `path`, open as `file`, is removed should the process be
// stopped by SIGTERM, SIGINT or SIGHUP (on Windows: Ctrl+C, Ctrl+Break or the console closing);
// the process then still ends by that signal, as if it had not been caught. The handlers are
// installed the first time a file is registered, only for signals still at their default action
// (a SIGHUP that nohup ignores stays ignored). A path too long for the registry is not
// registered: its temporary name is fixed, so the next run removes it anyway.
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
