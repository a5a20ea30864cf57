#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tavrel {

// Reads `text` as an IPv6 address the way the system's own inet_pton does: true, with its 16
// network bytes in `bytes`, or false when it is none.
bool ReadIpv6Address(const std::string& text, std::array<std::uint8_t, 16>& bytes);

}  // namespace tavrel
