#pragma once

#include <string>
#include <system_error>

namespace tavrel {

// The system's own words for the error, in the user's language on Windows.
std::string ErrorReason(const std::error_code& error);

}  // namespace tavrel
