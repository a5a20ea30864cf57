#include "LargeBuffer.h"

namespace tavrel {

// Large pages need a privilege that the program never asks for: the memory is faulted in as it
// is written.
void PrepareLargeRange(char*, std::size_t) {}

}  // namespace tavrel
