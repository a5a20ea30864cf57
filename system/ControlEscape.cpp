/*
 * Copies text byte by byte, swapping controls for visible escapes. One test decides what counts as
 * a control for both the escaping and the yes-or-no query, so the two agree. That test looks at
 * neighbouring bytes, because 0x80 to 0x9F may be a C1 control or the inside of an ordinary UTF-8
 * character.
 */
#include "ControlEscape.h"

namespace tavrel {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void appendHex(std::string& out, unsigned char byte) {
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

// A C1 control written in UTF-8: C2 80 to C2 9F.
bool isUtf8C1(std::string_view text, std::size_t i) {
    return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

// A byte 0x80 to 0x9F that continues no UTF-8 sequence: the length of the sequence that ends
// right before it is checked by walking back over its continuation bytes.
bool isLoneC1(std::string_view text, std::size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80 || byte > 0x9F) {
        return false;
    }
    std::size_t start = i;
    int continuations = 0;
    // No UTF-8 sequence has more than three continuation bytes, so the walk back stops there
    // however long the run is.
    while (start > 0 && continuations < 3 &&
           (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) {
        --start;
        ++continuations;
    }
    if (start == 0) {
        return true;
    }
    const auto lead = static_cast<unsigned char>(text[start - 1]);
    // Stays 0 for ASCII and for bytes that cannot lead a sequence, which makes the byte lone. In
    // E2 82 AC, the 82 is continuation 1 of 2 and passes; in 41 85, the 85 is 1 of 0 and is
    // escaped.
    int expected = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        expected = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        expected = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        expected = 3;
    }
    // This byte is continuation number continuations + 1 of the lead's sequence.
    return continuations + 1 > expected;
}

bool isControlAt(std::string_view text, std::size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F || isUtf8C1(text, i) || isLoneC1(text, i);
}

}  // namespace

std::string EscapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (isUtf8C1(text, i)) {
            const auto c1 = static_cast<unsigned char>(text[i + 1]);
            out += "\\u00";
            out += kHex[c1 >> 4];
            out += kHex[c1 & 0x0F];
            ++i;
            continue;
        }
        if (!isControlAt(text, i)) {
            out += static_cast<char>(byte);
            continue;
        }
        switch (byte) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\v':
                out += "\\v";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\a':
                out += "\\a";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                appendHex(out, byte);
                break;
        }
    }
    return out;
}

bool HoldsControls(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isControlAt(text, i)) {
            return true;
        }
    }
    return false;
}

}  // namespace tavrel
