// Linux shows the bytes of the argument area as they are now (/proc/PID/cmdline, which ps
// reads), so writing there changes what everyone sees.
#include <cstring>
#include <string_view>

#include "ArgumentMemory.h"
#include "UrlMasking.h"

void HideUrlUserInfo(int argc, char* argv[]) {
    if (argc < 2 || argv[1] == nullptr) {
        return;
    }
    char* url = argv[1];
    const std::size_t size = std::strlen(url);
    const auto span = tavrel::FindUserInfo(std::string_view(url, size));
    if (!span) {
        return;
    }
    char* info = url + span->start;
    constexpr std::string_view kMask = "****";
    if (span->length < kMask.size()) {
        // No room for the mask: as many stars as there are bytes.
        std::memset(info, '*', span->length);
        return;
    }
    // The mask, the rest of the URL moved up behind it, and the bytes freed at its end emptied,
    // which ps shows as blanks: the argument area keeps its size.
    std::memcpy(info, kMask.data(), kMask.size());
    const std::size_t rest = size - span->start - span->length;
    std::memmove(info + kMask.size(), info + span->length, rest);
    std::memset(info + kMask.size() + rest, '\0', span->length - kMask.size());
}
