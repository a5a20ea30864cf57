// UTF-16 to UTF-8 fed in pieces cut anywhere, in both byte orders, against Qt: the same text
// where the input is UTF-16, and the error at the same byte where it is not, with exactly the
// text before the failing piece written. Every piece is written into a buffer of exactly the room
// the converter asks for, so a byte past it is a finding.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "TextOracles.h"
#include "Utf16ToUtf8.h"

namespace {

using tavrel::InvalidUtf16;
using tavrel::Utf16ToUtf8;
using tavrel::fuzz::Printable;

struct Converted {
    std::string utf8;
    std::optional<std::uint64_t> error;
};

Converted Convert(std::string_view bytes, bool bigEndian, std::uint64_t firstOffset,
                  const std::vector<std::size_t>& cuts) {
    Utf16ToUtf8 converter(bigEndian, firstOffset);
    Converted converted;
    try {
        for (const std::string_view piece : tavrel::fuzz::Pieces(bytes, cuts)) {
            const std::size_t room = Utf16ToUtf8::RoomFor(piece.size());
            const auto out = std::make_unique<char[]>(room);
            const char* end = converter.feed(piece, out.get());
            converted.utf8.append(out.get(), static_cast<std::size_t>(end - out.get()));
        }
        converter.finish();
    } catch (const InvalidUtf16& error) {
        converted.error = error.offset();
        const std::string offset = "at byte " + std::to_string(error.offset()) + ": ";
        FUZZ_CHECK(std::string_view(error.what()).find(offset) != std::string_view::npos,
                   error.what());
    }
    return converted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = tavrel::fuzz::AsText(data, size);
    auto random = tavrel::fuzz::GeneratorFor(bytes);
    // Where the text starts in its file: after a mark, at the start, or far into a large file.
    const std::uint64_t firstOffset = random() % 3 == 0   ? 2
                                      : random() % 2 == 0 ? 0
                                                          : (std::uint64_t{1} << 33) + 2;

    std::vector<std::vector<std::size_t>> ways = {
        {}, tavrel::fuzz::RandomCuts(size, random), tavrel::fuzz::RandomCuts(size, random)};
    if (size <= 256) {
        ways.push_back(tavrel::fuzz::EveryByte(size));
    }
    for (const bool bigEndian : {false, true}) {
        const tavrel::fuzz::Utf16Reading qt = tavrel::fuzz::QtReadsUtf16(bytes, bigEndian);
        for (const auto& cuts : ways) {
            const Converted ours = Convert(bytes, bigEndian, firstOffset, cuts);
            const std::string where = std::string(bigEndian ? "big" : "little") + " endian, " +
                                      std::to_string(cuts.size() + 1) + " pieces, " +
                                      Printable(bytes);
            FUZZ_CHECK(ours.error.has_value() == qt.error.has_value(), where);
            if (qt.error) {
                FUZZ_CHECK(*ours.error == firstOffset + *qt.error,
                           where + ": error at " + std::to_string(*ours.error) + ", Qt's at " +
                               std::to_string(firstOffset + *qt.error));
            }
            // A piece that fails returns nothing: what came before it is all there is.
            const bool same =
                qt.error ? std::string_view(qt.utf8).starts_with(ours.utf8) : ours.utf8 == qt.utf8;
            FUZZ_CHECK(same,
                       where + ": " + Printable(ours.utf8) + " where Qt has " + Printable(qt.utf8));
        }
    }
    return 0;
}
