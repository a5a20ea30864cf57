#pragma once

// Second readings of a text, for the fuzz targets to hold the program's readers against: the
// line rules written out plainly, and UTF-16 as Qt reads it.

#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::fuzz {

// Each line's start in the text with every line break as one byte. Lines end at CR LF, a lone
// LF or a lone CR; a final break opens no line.
std::vector<qint64> LineStarts(std::string_view text);

// The lines joined by LF: the text whose positions the line starts count.
std::string JoinedLines(std::string_view text);

struct Utf16Reading {
    std::string utf8;                    // the text, or the part of it before the error
    std::optional<std::uint64_t> error;  // the faulty code unit's byte offset in the input
};

// UTF-16 (without a byte-order mark) as Qt reads it. Qt's UTF-16 decoder gives the code units
// as they are, lone surrogates included; its UTF-8 encoder is the strict one and refuses those,
// so the first lone surrogate is the first prefix of units it refuses for good. An odd length
// leaves half a unit at the end.
Utf16Reading QtReadsUtf16(std::string_view bytes, bool bigEndian);

}  // namespace tavrel::fuzz
