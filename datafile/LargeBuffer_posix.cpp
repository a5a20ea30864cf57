#include <sys/mman.h>

#include <cstdint>

#include "LargeBuffer.h"

namespace tavrel {

void PrepareLargeRange([[maybe_unused]] char* data, [[maybe_unused]] std::size_t size) {
#if defined(MADV_HUGEPAGE)
    // Only whole pages inside the range: its edges may share a page with other data.
    constexpr std::uintptr_t kPage = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (start + size) & ~(kPage - 1);
    // Below this the faults cost little, and small blocks share pages with the heap's others.
    constexpr std::uintptr_t kWorthIt = 1u << 20;
    if (end <= first || end - first < kWorthIt) {
        return;
    }
    // Both are hints: large pages may be off, and an older kernel refuses the second; the
    // memory is then simply faulted in as it is written.
    madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
    madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
#endif
}

}  // namespace tavrel
