#pragma once

#include <cstddef>
#include <memory>

namespace tavrel {

// An uninitialised buffer for a whole file's bytes. Where the system offers it, the buffer is
// backed by large pages: filling tens of megabytes of fresh memory otherwise costs more in
// page faults than the copy itself. Throws std::bad_alloc when there is no room.
std::unique_ptr<char[]> AllocateLargeBuffer(std::size_t size);

}  // namespace tavrel
