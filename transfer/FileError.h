#pragma once

#include <QFileDevice>
#include <QString>
#include <stdexcept>
#include <string>

namespace tavrel {

// The error for a failed file operation, in the one wording every transfer uses:
// "Cannot open file "path": reason".
inline std::runtime_error FileError(const char* action, const QFileDevice& file) {
    return std::runtime_error(std::string("Cannot ") + action + " file \"" +
                              file.fileName().toStdString() +
                              "\": " + file.errorString().toStdString());
}

}  // namespace tavrel
