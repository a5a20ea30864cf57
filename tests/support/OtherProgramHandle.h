#pragma once

// A file held open as another program holds it (Windows only): with the access and the sharing
// it asks for, and its whole length locked when asked. Closed when destroyed.
#ifdef _WIN32
#include <windows.h>

#include <filesystem>

namespace tavrel::test {

class OtherProgramHandle {
  public:
    OtherProgramHandle(const std::filesystem::path& path, DWORD access, DWORD share,
                       bool locked = false)
        : handle_(CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {
        OVERLAPPED from{};
        if (locked && IsOpen() &&
            !LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                        MAXDWORD, &from)) {
            Close();
        }
    }
    ~OtherProgramHandle() { Close(); }
    OtherProgramHandle(const OtherProgramHandle&) = delete;
    OtherProgramHandle& operator=(const OtherProgramHandle&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Close() {
        if (IsOpen()) {
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }

  private:
    HANDLE handle_;
};

}  // namespace tavrel::test

#endif
