/*
 * Checks how the path of a JSON copy is derived from its source path, comparing paths only and
 * needing no files on disk.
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
    // Directories named with ".txt" stay as they are; within the file name each ".txt" is
    // replaced, even in the middle.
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

}  // namespace
