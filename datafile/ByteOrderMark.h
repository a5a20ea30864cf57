#pragma once

#include <cstddef>
#include <string_view>

namespace tavrel {

// How a data file's text is stored, as its first bytes say. Windows tools mark their Unicode
// files: Notepad and Set-Content with UTF-8, PowerShell 5's Out-File and ">" with UTF-16 LE.
// A file without a mark is taken byte for byte: nothing is guessed.
enum class TextEncoding { Unmarked, Utf8, Utf16LittleEndian, Utf16BigEndian };

struct ByteOrderMark {
    TextEncoding encoding = TextEncoding::Unmarked;
    std::size_t length = 0;  // bytes of the mark itself, never part of the text
};

// The mark at the start of `start`, which holds at least the file's first three bytes (or the
// whole file when it is shorter).
ByteOrderMark FindByteOrderMark(std::string_view start);

}  // namespace tavrel
