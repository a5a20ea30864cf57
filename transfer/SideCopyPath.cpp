/*
 * Derives the copy's path by swapping every ".txt" in the last path component, wherever it stands
 * there, and leaving the directories alone.
 */
#include "SideCopyPath.h"

#include <string>
#include <string_view>

namespace tavrel {

std::filesystem::path SideCopyPath(const std::filesystem::path& source) {
    static constexpr std::u8string_view kFrom = u8".txt";
    static constexpr std::u8string_view kTo = u8".json";

    std::u8string name = source.filename().u8string();
    bool replaced = false;
    for (auto pos = name.find(kFrom); pos != std::u8string::npos; pos = name.find(kFrom, pos)) {
        name.replace(pos, kFrom.size(), kTo);
        // Resumes after the inserted text: "a.txt.txt" matches at 1, then at 6, giving
        // "a.json.json".
        pos += kTo.size();
        replaced = true;
    }
    std::filesystem::path copy = source;
    if (replaced) {
        copy.replace_filename(name);
    } else {
        copy += kTo;
    }
    return copy;
}

}  // namespace tavrel
