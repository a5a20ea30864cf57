// Windows gives a process's fresh memory a page at a time as it is first written, and offers
// nothing to ask for it ahead: the hint does nothing and nothing is prepared.
#include "LargeBuffer.h"

namespace tavrel {

void AdviseLargePages(char* /*data*/, std::size_t /*size*/) {}

namespace detail {

bool PopulateForWriting(char* /*data*/, std::size_t /*size*/) {
    return false;
}

}  // namespace detail

}  // namespace tavrel
