/*
 * Strips the line breaks from a text, computes its length with CR LF line ends, and names its
 * one-line copy; the functions are independent and keep no state.
 */
#include "JsonBody.h"

#include <algorithm>

namespace tavrel {

std::string RemoveLineBreaks(std::string_view bytes) {
    std::string flat(bytes);
    std::erase_if(flat, [](char c) { return c == '\r' || c == '\n'; });
    return flat;
}

qint64 LinesTextLength(std::string_view bytes) {
    qint64 breaks = 0;
    qint64 breakBytes = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ++breaks;
            ++breakBytes;
        } else if (bytes[i] == '\r') {
            ++breaks;
            ++breakBytes;
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++breakBytes;
                // Skips the LF of a CR LF pair, which would otherwise count as a second break.
                ++i;
            }
        }
    }
    const bool openLastLine = !bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r';
    const qint64 lines = breaks + (openLastLine ? 1 : 0);
    // For "a\r\nb" this gives 4 - 2 + 2 * 2 = 6, the length of "a\r\nb\r\n".
    return static_cast<qint64>(bytes.size()) - breakBytes + 2 * lines;
}

std::filesystem::path SideCopyPath(const std::filesystem::path& source) {
    static constexpr std::u8string_view kFrom = u8".txt";
    static constexpr std::u8string_view kTo = u8".json";

    std::u8string name = source.filename().u8string();
    bool replaced = false;
    // Replaces each occurrence, not just the extension: "a.txt.bak" becomes "a.json.bak".
    for (auto pos = name.find(kFrom); pos != std::u8string::npos; pos = name.find(kFrom, pos)) {
        name.replace(pos, kFrom.size(), kTo);
        pos += kTo.size();
        replaced = true;
    }
    std::filesystem::path copy = source;
    if (replaced) {
        copy.replace_filename(name);
    } else {
        // The search is case-sensitive, so "A.TXT" ends up here as "A.TXT.json".
        copy += kTo;
    }
    return copy;
}

}  // namespace tavrel
