/*
 * Converts UTF-16 code units to UTF-8 while carrying state between pieces. feed() joins bytes into
 * units and passes them to put(), which encodes them, except for runs of ASCII that feed() copies
 * itself. What a piece leaves incomplete waits in byte_ or high_ for the next feed(), so finish()
 * has to be called after the last piece to catch a leftover. offset_ moves only past whole units,
 * which keeps error positions exact across pieces.
 */
#include "Utf16ToUtf8.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

namespace tavrel {
namespace {

bool IsHigh(std::uint16_t unit) {
    return unit >= 0xD800 && unit < 0xDC00;
}

bool IsLow(std::uint16_t unit) {
    return unit >= 0xDC00 && unit < 0xE000;
}

std::string Hex(std::uint16_t unit) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", unit);
    return text;
}

std::string LoneSurrogate(std::uint16_t unit) {
    return "a lone surrogate " + Hex(unit) + ", half of a character";
}

}  // namespace

InvalidUtf16::InvalidUtf16(std::uint64_t offset, const std::string& what)
    : std::runtime_error("not valid UTF-16 at byte " + std::to_string(offset) + ": " + what),
      offset_(offset) {}

Utf16ToUtf8::Utf16ToUtf8(bool bigEndian, std::uint64_t firstOffset)
    : bigEndian_(bigEndian), offset_(firstOffset) {}

// Takes one whole code unit and returns the new end of the output. A high surrogate writes nothing
// yet; its partner then writes four bytes for both.
char* Utf16ToUtf8::put(std::uint16_t unit, char* out) {
    if (high_ != 0) {
        if (!IsLow(unit)) {
            // The error points at the waiting high half, not at the unit that failed to complete
            // it.
            throw InvalidUtf16(highOffset_, LoneSurrogate(high_));
        }
        // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
        // 0x1F600, written as F0 9F 98 80.
        const std::uint32_t code = 0x10000u + ((high_ - 0xD800u) << 10) + (unit - 0xDC00u);
        high_ = 0;
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (unit < 0x80) {
        *out++ = static_cast<char>(unit);
    } else if (unit < 0x800) {
        *out++ = static_cast<char>(0xC0 | (unit >> 6));
        *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    } else if (IsHigh(unit)) {
        high_ = unit;
        highOffset_ = offset_;
    } else if (IsLow(unit)) {
        throw InvalidUtf16(offset_, LoneSurrogate(unit));
    } else {
        *out++ = static_cast<char>(0xE0 | (unit >> 12));
        *out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (unit & 0x3F));
    }
    offset_ += 2;
    return out;
}

char* Utf16ToUtf8::feed(std::string_view in, char* out) {
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const auto* const end = p + in.size();
    auto unitAt = [this](unsigned char first, unsigned char second) {
        return static_cast<std::uint16_t>(bigEndian_ ? (first << 8) | second
                                                     : (second << 8) | first);
    };
    // The byte kept from the last piece is the first half of this unit. An empty piece leaves it
    // waiting.
    if (haveByte_ && p < end) {
        haveByte_ = false;
        out = put(unitAt(byte_, *p++), out);
    }
    while (end - p >= 2) {
        // JSON is mostly ASCII: four such characters at a time, where the machine allows.
        if constexpr (std::endian::native == std::endian::little) {
            // Selects the bits that must be zero for four units below 0x80. The load puts the
            // first byte lowest, so big-endian units appear with their bytes swapped: their high
            // byte is the lower one, and the mask swaps with them.
            const std::uint64_t highBytes = bigEndian_ ? 0x80FF80FF80FF80FFu : 0xFF80FF80FF80FF80u;
            const int lowShift = bigEndian_ ? 8 : 0;
            // A waiting high surrogate has to go through put(), which rejects an ASCII unit after
            // it; copying here would miss that error.
            while (high_ == 0 && end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                if ((word & highBytes) != 0) {
                    break;
                }
                for (int i = 0; i < 4; ++i) {
                    // The character is in the low byte of each 16-bit lane, or in the high one for
                    // big-endian text: there, i = 1 shifts by 24.
                    out[i] = static_cast<char>(word >> (16 * i + lowShift));
                }
                out += 4;
                p += 8;
                offset_ += 8;
            }
            // The fast loop may have used up the piece, and the code below reads two bytes.
            if (end - p < 2) {
                break;
            }
        }
        out = put(unitAt(p[0], p[1]), out);
        p += 2;
    }
    if (p < end) {
        haveByte_ = true;
        byte_ = *p;
    }
    return out;
}

void Utf16ToUtf8::finish() const {
    if (high_ != 0) {
        throw InvalidUtf16(highOffset_, LoneSurrogate(high_));
    }
    if (haveByte_) {
        // offset_ still names the start of the split unit, since put() has not counted it.
        throw InvalidUtf16(offset_, "the file ends in half a character (its length is odd)");
    }
}

}  // namespace tavrel
