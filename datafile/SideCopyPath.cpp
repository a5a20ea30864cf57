/*
 * Derives the copy's path from the source's by rewriting the file name alone; the directories
 * before it stay as they are, even if one contains ".txt".
 */
#include "SideCopyPath.h"

#include <string>
#include <string_view>

#include "AsciiCase.h"

namespace tavrel {

std::filesystem::path SideCopyPath(const std::filesystem::path& source, bool ignoreCase) {
    static constexpr std::string_view kFrom = ".txt";
    static constexpr std::string_view kTo = ".json";

    const std::u8string name8 = source.filename().u8string();
    const std::string name(name8.begin(), name8.end());
    // Looked for in a lowered copy: ASCII lowering keeps every byte where it was.
    const std::string searched = ignoreCase ? AsciiLowered(name) : name;
    std::string copyName;
    std::size_t from = 0;
    // Every match is replaced, not just a final extension: "a.txt.b" gives "a" + ".json", then
    // `from` is 5 and the rest ".b" follows, making "a.json.b".
    for (auto pos = searched.find(kFrom); pos != std::string::npos;
         pos = searched.find(kFrom, from)) {
        copyName.append(name, from, pos - from);
        copyName += kTo;
        from = pos + kFrom.size();
    }
    std::filesystem::path copy = source;
    // A match moves `from` to at least 4, so 0 means that none was found.
    if (from == 0) {
        copy += u8".json";
    } else {
        copyName.append(name, from);
        copy.replace_filename(std::u8string(copyName.begin(), copyName.end()));
    }
    return copy;
}

}  // namespace tavrel
