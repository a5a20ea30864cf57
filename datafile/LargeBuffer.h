#pragma once

#include <cstddef>
#include <memory>

namespace tavrel {

// An uninitialised buffer for a whole file's bytes, prepared as PrepareLargeRange does. Throws
// std::bad_alloc when there is no room.
std::unique_ptr<char[]> AllocateLargeBuffer(std::size_t size);

// Gets fresh memory about to be filled ready in bulk: backed by large pages and mapped in one
// go where the system offers it. Filling tens of megabytes of fresh memory a page fault at a
// time otherwise costs far more than the copy itself. Only a hint: nothing changes elsewhere.
void PrepareLargeRange(char* data, std::size_t size);

}  // namespace tavrel
