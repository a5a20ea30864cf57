// Large pages and memory made ready in bulk, where Linux offers them; elsewhere nothing.
#include <sys/mman.h>

#include <cstdint>

#include "LargeBuffer.h"

namespace tavrel {
namespace {

// Only whole pages inside the range: its edges may share a page with other data.
struct Pages {
    std::uintptr_t first;
    std::uintptr_t end;
};

Pages Inside(char* data, std::size_t size) {
    constexpr std::uintptr_t kPage = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    return {(start + kPage - 1) & ~(kPage - 1), (start + size) & ~(kPage - 1)};
}

}  // namespace

void AdviseLargePages([[maybe_unused]] char* data, [[maybe_unused]] std::size_t size) {
#if defined(MADV_HUGEPAGE)
    const Pages pages = Inside(data, size);
    // Below this the faults cost little, and small blocks share pages with the heap's others.
    constexpr std::uintptr_t kWorthIt = 1u << 20;
    if (pages.end > pages.first && pages.end - pages.first >= kWorthIt) {
        // Large pages may be off: the memory is then simply faulted in a page at a time.
        madvise(reinterpret_cast<void*>(pages.first), pages.end - pages.first, MADV_HUGEPAGE);
    }
#endif
}

namespace detail {

bool PopulateForWriting([[maybe_unused]] char* data, [[maybe_unused]] std::size_t size) {
#if defined(MADV_POPULATE_WRITE)
    const Pages pages = Inside(data, size);
    if (pages.end <= pages.first) {
        return true;
    }
    // An older kernel refuses it: the memory is then faulted in as it is written.
    return madvise(reinterpret_cast<void*>(pages.first), pages.end - pages.first,
                   MADV_POPULATE_WRITE) == 0;
#else
    return false;
#endif
}

}  // namespace detail

}  // namespace tavrel
