/*
 * Checks how the path of the JSON copy is derived from the source path, with a table of pairs for
 * each of the two ways to match letter case. Only the last part of the path may change: each
 * ".txt" in it becomes ".json", and a name without one gets ".json" added at the end.
 */
#include "SideCopyPath.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(SideCopyPath, ReplacesTxtInTheFileNameOnly) {
    struct Case {
        fs::path source;
        fs::path copy;
    };
    // Without the second argument the match is exact, so "data.TXT" counts as having no ".txt" and
    // gets the ending added.
    const Case cases[] = {
        {"data.txt", "data.json"},
        {"dir/x.txt/data.txt", "dir/x.txt/data.json"},
        {"a.txt.bak", "a.json.bak"},
        {"a.txt.txt", "a.json.json"},
        {"data.TXT", "data.TXT.json"},
        {"export", "export.json"},
        {"dir.txt/export", "dir.txt/export.json"},
        {"/abs/v\xc3\xa9hicules.txt", "/abs/v\xc3\xa9hicules.json"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavrel::SideCopyPath(c.source), c.copy) << c.source;
    }
}

// Where names ignore letter case, every spelling of ".txt" is the one the system sees; the rest
// of the name keeps its own case.
TEST(SideCopyPath, WhereNamesIgnoreCaseTxtIsMatchedInAnyCase) {
    struct Case {
        fs::path source;
        fs::path copy;
    };
    // "data.TX" is close but no match even here, so it is extended and not replaced.
    const Case cases[] = {
        {"DATA.TXT", "DATA.json"},
        {"Export.Txt", "Export.json"},
        {"dir.TXT/a.tXt.TXT", "dir.TXT/a.json.json"},
        {"data.txt", "data.json"},
        {"v\xc3\xa9hicules.TXT", "v\xc3\xa9hicules.json"},
        {"data.TX", "data.TX.json"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavrel::SideCopyPath(c.source, true), c.copy) << c.source;
    }
}

}  // namespace
