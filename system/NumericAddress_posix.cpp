/*
 * Leaves IPv6 parsing to inet_pton, whose 0 and -1 both become false.
 */
#include <arpa/inet.h>

#include "NumericAddress.h"

namespace tavrel {

bool ReadIpv6Address(const std::string& text, std::array<std::uint8_t, 16>& bytes) {
    return inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1;
}

}  // namespace tavrel
