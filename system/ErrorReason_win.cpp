#include <QString>

#include "ErrorReason.h"

namespace tavrel {

// The C++ library's words for a system error are English whatever the user's language; the
// system's own are not.
std::string ErrorReason(const std::error_code& error) {
    if (error.category() == std::system_category()) {
        return qt_error_string(error.value()).toStdString();
    }
    return error.message();
}

}  // namespace tavrel
