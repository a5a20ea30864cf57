#include <windows.h>

#include <string>
#include <string_view>

#include "SystemPath.h"

namespace tavrel {
namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
constexpr std::wstring_view kUncPrefix = L"\\\\";

}  // namespace

std::wstring SystemPath(const std::filesystem::path& path) {
    const std::wstring& given = path.native();
    if (given.empty()) {
        return {};
    }
    std::wstring full;
    // The current folder may change between the call that sizes the buffer and the one that
    // fills it: a second round catches that.
    for (DWORD size = MAX_PATH;;) {
        full.resize(size);
        const DWORD needed = GetFullPathNameW(given.c_str(), size, full.data(), nullptr);
        if (needed == 0) {
            return {};
        }
        if (needed < size) {
            full.resize(needed);
            break;
        }
        size = needed;
    }
    if (full.size() < MAX_PATH - 1 || full.starts_with(kLongPrefix)) {
        return full;
    }
    if (full.starts_with(kDevicePrefix)) {
        return std::wstring(kLongPrefix) + full.substr(kDevicePrefix.size());
    }
    if (full.starts_with(kUncPrefix)) {
        return std::wstring(kLongPrefix) + L"UNC\\" + full.substr(kUncPrefix.size());
    }
    return std::wstring(kLongPrefix) + full;
}

}  // namespace tavrel
