#include "LargeBuffer.h"

namespace tavrel {

std::unique_ptr<char[]> AllocateLargeBuffer(std::size_t size) {
    auto buffer = std::make_unique_for_overwrite<char[]>(size);
    PrepareLargeRange(buffer.get(), size);
    return buffer;
}

}  // namespace tavrel
