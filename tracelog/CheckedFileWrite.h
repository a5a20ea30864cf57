#pragma once

#include <QString>
#include <initializer_list>
#include <string_view>

namespace tavrel {

enum class WriteMode {
    Append,   // at the end of the file, which is created when absent
    Replace,  // the file is created, or emptied first
};

// Writes the pieces one after the other, checking every step; the first failure throws
// FileError naming the file. The file is closed before the error leaves.
void WriteFileChecked(const QString& path, WriteMode mode,
                      std::initializer_list<std::string_view> pieces);

}  // namespace tavrel
