#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace tavrel {

// Text that is not UTF-16: a lone surrogate, or an odd number of bytes.
class InvalidUtf16 : public std::runtime_error {
  public:
    InvalidUtf16(std::uint64_t offset, const std::string& what);
    // Where in the file the faulty code unit starts.
    std::uint64_t offset() const { return offset_; }

  private:
    std::uint64_t offset_;
};

// Turns UTF-16 text fed in pieces of any size into UTF-8, checking it as it goes, so that a
// large file is converted a piece at a time and never held twice. Every character is kept,
// line breaks included: they become the one-byte CR and LF that the line flattener removes.
class Utf16ToUtf8 {
  public:
    // `firstOffset`: where in the file the first byte fed lies, for the error's offset.
    Utf16ToUtf8(bool bigEndian, std::uint64_t firstOffset);

    // The most bytes one feed of `inputBytes` can write.
    static constexpr std::size_t RoomFor(std::size_t inputBytes) { return inputBytes / 2 * 3 + 4; }
    // Writes the UTF-8 form of `in` (a half code unit or a high surrogate waits for the next
    // piece) and returns the end of what it wrote. Throws InvalidUtf16.
    char* feed(std::string_view in, char* out);
    // The text has ended: a byte or a high surrogate still waiting is an error.
    void finish() const;

  private:
    char* put(std::uint16_t unit, char* out);

    bool bigEndian_;
    std::uint64_t offset_;  // of the next code unit
    bool haveByte_ = false;
    unsigned char byte_ = 0;  // the first half of a code unit split between pieces
    std::uint16_t high_ = 0;  // a high surrogate waiting for its low half
    std::uint64_t highOffset_ = 0;
};

}  // namespace tavrel
