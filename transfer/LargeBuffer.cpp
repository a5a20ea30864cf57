#include "LargeBuffer.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tavrel {

std::unique_ptr<char[]> AllocateLargeBuffer(std::size_t size) {
    auto buffer = std::make_unique_for_overwrite<char[]>(size);
#if defined(MADV_HUGEPAGE)
    // Only a hint: ignored where transparent huge pages are off.
    constexpr std::uintptr_t kPage = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(buffer.get());
    const std::uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (start + size) & ~(kPage - 1);
    if (end > first) {
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
    }
#endif
    return buffer;
}

}  // namespace tavrel
