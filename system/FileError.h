#pragma once

#include <QFileDevice>
#include <stdexcept>

namespace tavrel {

// A file operation failed. The message names the file, in the one wording the program uses:
// Cannot open file "path": reason
class FileError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The error for the failed action ("open", "read", "write", ...) on the file.
FileError MakeFileError(const char* action, const QFileDevice& file);

}  // namespace tavrel
