/*
 * Carries POSIX paths to text and back; the way back copies the runs between escapes as UTF-8 and
 * puts one raw byte in place of each escape.
 */
#include <string>

#include "PathText.h"

namespace tavrel {

using detail::kEscapeBase;

QString PathText(const std::filesystem::path& path) {
    return PathText(path.c_str());
}

std::filesystem::path NativePath(const QString& text) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    qsizetype from = 0;
    // The extra pass at i == size() copies the run after the last escape.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        // A lone low surrogate: the low half of a character outside the BMP is no escape.
        const bool escaped = i < text.size() && text[i].unicode() >= kEscapeBase + 0x80 &&
                             text[i].unicode() <= kEscapeBase + 0xFF &&
                             (i == 0 || !text[i - 1].isHighSurrogate());
        if (i < text.size() && !escaped) {
            continue;
        }
        bytes += text.mid(from, i - from).toStdString();
        if (escaped) {
            // U+DCE9 less 0xDC00 gives back 0xE9.
            bytes += static_cast<char>(text[i].unicode() - kEscapeBase);
        }
        from = i + 1;
    }
    return std::filesystem::path(bytes);
}

}  // namespace tavrel
