#pragma once

#include <QString>
#include <initializer_list>
#include <string_view>

namespace tavrel {

enum class WriteMode {
    // At the end of the file, which is created when absent.
    Append,
    // A new file with these contents takes the name's place in its folder at once: a reader
    // sees the old file or the new one, whole, and a link found there is replaced, never
    // written through.
    Replace,
};

// Writes the pieces one after the other, checking every step; the first failure throws
// FileError naming the file. Files are closed before the error leaves, and a failed Replace
// leaves the old file as it was.
void WriteFileChecked(const QString& path, WriteMode mode,
                      std::initializer_list<std::string_view> pieces);

}  // namespace tavrel
