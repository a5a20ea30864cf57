/*
 * Turns a name's bytes into text from front to back: each step measures one valid UTF-8 sequence
 * and decodes it, or escapes a single byte and tries again from the next.
 */
#include "PathText.h"

#include <string>
#include <string_view>

namespace tavrel {

using detail::kEscapeBase;

namespace {

// The length of the valid UTF-8 sequence at the start of `bytes`, or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view bytes) {
    // Without the cast, bytes past 0x7F would be negative where char is signed and miss the ranges
    // below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        // For 0xC3 0xA9, 0x03 shifted by six bits is 0xC0, and 0x29 makes it 0xE9.
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are not valid UTF-8.
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        return 0;
    }
    return length;
}

}  // namespace

QString PathText(const char* bytes) {
    std::string_view rest(bytes);
    QString text;
    while (!rest.empty()) {
        const std::size_t length = Utf8SequenceLength(rest);
        if (length == 0) {
            // A stray 0xE9 becomes U+DCE9. ASCII never fails the check and encoded surrogates
            // always do, so decoded text never looks like an escape.
            text += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(rest[0])));
            rest.remove_prefix(1);
            continue;
        }
        text += QString::fromUtf8(rest.data(), static_cast<qsizetype>(length));
        rest.remove_prefix(length);
    }
    return text;
}

}  // namespace tavrel
