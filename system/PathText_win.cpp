#include "PathText.h"

// Names are UTF-16 on Windows: they pass as they are.
namespace tavrel {

QString PathText(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

std::filesystem::path NativePath(const QString& text) {
    return std::filesystem::path(text.toStdU16String());
}

}  // namespace tavrel
