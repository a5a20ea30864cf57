/*
 * Passes on the C++ library's message for the error unchanged.
 */
#include "ErrorReason.h"

namespace tavrel {

std::string ErrorReason(const std::error_code& error) {
    return error.message();
}

}  // namespace tavrel
