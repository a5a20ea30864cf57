// UTF-16 as Windows tools write it, turned into UTF-8 a piece at a time: whatever the pieces,
// the same text comes out, and text that is not UTF-16 is refused at the right byte.
#include "Utf16ToUtf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;

// The UTF-16 form of code units, in either byte order.
std::string Units(const std::vector<std::uint16_t>& units, bool bigEndian) {
    std::string bytes;
    for (const std::uint16_t unit : units) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        // 0x4E0A becomes 4E 0A in big-endian order and 0A 4E in little-endian order. No byte order
        // mark is written.
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// What one conversion gave: the text of the pieces that went through, and the offset of the error
// if there was one.
struct Outcome {
    std::string text;
    std::optional<std::uint64_t> errorAt;
};

// Feeds `bytes` in pieces cut at `cuts` (offsets into bytes, ascending).
Outcome Convert(std::string_view bytes, bool bigEndian, const std::vector<std::size_t>& cuts,
                std::uint64_t firstOffset = 2) {
    tavrel::Utf16ToUtf8 decoder(bigEndian, firstOffset);
    Outcome outcome;
    std::size_t from = 0;
    std::vector<std::size_t> ends = cuts;
    // The end of the text closes the last piece, so with no cuts everything is fed at once. A cut
    // at 0 or at the very end makes an empty piece, which must do no harm.
    ends.push_back(bytes.size());
    try {
        for (const std::size_t to : ends) {
            const std::string_view piece = bytes.substr(from, to - from);
            // The room is asked for this piece alone, yet it must also hold a character whose
            // first bytes came with an earlier piece.
            std::string out(tavrel::Utf16ToUtf8::RoomFor(piece.size()), '\0');
            char* end = decoder.feed(piece, out.data());
            outcome.text.append(out.data(), end);
            from = to;
        }
        // Half a unit or a high surrogate at the end may still be completed by a later piece, so
        // only this call can refuse it; it belongs inside the try.
        decoder.finish();
    } catch (const tavrel::InvalidUtf16& error) {
        outcome.errorAt = error.offset();
    }
    // When feed throws, nothing of that piece is added, so after an error the text depends on
    // where the cuts were.
    return outcome;
}

struct Case {
    const char* name;
    std::vector<std::uint16_t> units;
    std::string utf8;
    std::optional<std::uint64_t> errorAt;  // file offset, the first unit being at byte 2
};

// Unit k stands at byte 2 + 2k: the lone low surrogate is unit 2, hence 6, and the final high one
// is unit 5, hence 12. A high surrogate without its partner is reported at its own offset, not at
// that of the unit after it.
const Case kCases[] = {
    {"empty", {}, "", std::nullopt},
    {"ASCII longer than the four-character steps",
     {'{', '"', 'a', '"', ':', ' ', '1', ',', '"', 'b', '"', ':', '2', '}'},
     "{\"a\": 1,\"b\":2}",
     std::nullopt},
    {"line breaks stay, as one byte each", {'a', '\r', '\n', 'b', '\n'}, "a\r\nb\n", std::nullopt},
    {"two- and three-byte characters, and 0A in a character's other byte",
     {0xE9, 0x4E0A, 0x0A4E, 0x0D0A, 'x'},
     "\xC3\xA9\xE4\xB8\x8A\xE0\xA9\x8E\xE0\xB4\x8A"
     "x",
     std::nullopt},
    {"a character outside the BMP between ASCII",
     {'a', 0xD83D, 0xDCE6, 'b', 'c', 'd', 'e'},
     "a\xF0\x9F\x93\xA6"
     "bcde",
     std::nullopt},
    {"NUL is a character like any other", {'a', 0, 'b'}, "a\0b"s, std::nullopt},
    {"a low surrogate alone", {'a', 'b', 0xDC00, 'c'}, "ab", 6},
    {"a high surrogate followed by a letter", {'a', 0xD800, 'b'}, "a", 4},
    {"a high surrogate at the end", {'a', 'b', 'c', 'd', 'e', 0xDBFF}, "abcde", 12},
    {"two high surrogates", {0xD800, 0xD800, 0xDC00}, "", 2},
};

TEST(Utf16ToUtf8, SameTextOrSameErrorWhereverThePiecesAreCut) {
    for (const bool bigEndian : {false, true}) {
        for (const Case& c : kCases) {
            const std::string bytes = Units(c.units, bigEndian);
            const std::string name = std::string(c.name) + (bigEndian ? " (BE)" : " (LE)");
            const Outcome whole = Convert(bytes, bigEndian, {});
            EXPECT_EQ(whole.errorAt, c.errorAt) << name;
            // The text is compared only for valid input; for the others the offset alone must be
            // the same at each cut.
            if (!c.errorAt) {
                EXPECT_EQ(whole.text, c.utf8) << name;
            }
            // Single-byte steps also cut through the middle of a unit and between the halves of a
            // surrogate pair, so the decoder has to carry both over to the next piece.
            for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
                const Outcome split = Convert(bytes, bigEndian, {cut});
                EXPECT_EQ(split.errorAt, c.errorAt) << name << ", cut at " << cut;
                if (!c.errorAt) {
                    EXPECT_EQ(split.text, c.utf8) << name << ", cut at " << cut;
                }
            }
        }
    }
}

TEST(Utf16ToUtf8, AnOddLengthIsRefusedAtItsLastByteWherePieceEnds) {
    // Five units take bytes 2 to 11 of the file, so the odd byte is at 12, whichever piece brings
    // it.
    const std::string bytes = Units({'a', 'b', 'c', 'd', 'e'}, false) + "x";
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        EXPECT_EQ(Convert(bytes, false, {cut}).errorAt, 12u) << "cut at " << cut;
    }
    // A single byte is both the first and the last, so the error is at the starting offset itself.
    EXPECT_EQ(Convert("x", true, {}, 2).errorAt, 2u);
}

TEST(Utf16ToUtf8, TheMessageNamesTheOffsetAndTheFault) {
    const std::string bytes = Units({'a', 0xDC01}, false);
    tavrel::Utf16ToUtf8 decoder(false, 2);
    std::string out(tavrel::Utf16ToUtf8::RoomFor(bytes.size()), '\0');
    try {
        decoder.feed(bytes, out.data());
        // Reached only if feed accepts the input; without it the test would pass with no exception
        // thrown.
        FAIL() << "a lone low surrogate was taken";
    } catch (const tavrel::InvalidUtf16& error) {
        // 'a' takes bytes 2 and 3, so the surrogate is at 4; the message shows the unit's value in
        // hexadecimal.
        EXPECT_STREQ(error.what(),
                     "not valid UTF-16 at byte 4: a lone surrogate DC01, half of a character");
    }
}

}  // namespace
