#pragma once

#include <QString>
#include <filesystem>

namespace tavrel {

// File names as text and back, losing nothing. On POSIX a name is bytes, not always UTF-8 (a
// file named in Latin-1): a byte that is not part of valid UTF-8 is carried in the text as the
// lone code unit U+DC80 + (byte - 0x80), as Python's "surrogateescape" does, and turned back
// into that byte for the system, so the file the user named is the file opened. On Windows
// names are UTF-16 already and pass as they are.

namespace detail {
// A byte b past ASCII that is not valid UTF-8 is the code unit kEscapeBase + b in the text.
constexpr char16_t kEscapeBase = 0xDC00;
}  // namespace detail

// The text of a name given as bytes (a command-line argument on POSIX).
QString PathText(const char* bytes);
// The text of a path.
QString PathText(const std::filesystem::path& path);
// The path the text names, with its escaped bytes restored.
std::filesystem::path NativePath(const QString& text);

}  // namespace tavrel
