/*
 * Checks three helpers that turn a text file into a JSON body and name its copy: stripping line
 * breaks, computing the CR LF length of the text, and deriving the path. Each test is a table of
 * inputs and exact results, with the input printed on a mismatch.
 */
#include "JsonBody.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

TEST(RemoveLineBreaks, TakesOutEveryCrAndLfOnly) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The s suffix keeps the bytes after an embedded NUL, where a plain literal would end. Lone
    // high bytes show that the input need not be valid UTF-8.
    const Case cases[] = {
        {"", ""},
        {"{\"a\": 1}", "{\"a\": 1}"},
        {"{\r\n  \"a\": 1,\n  \"b\": 2\r}\r\n", "{  \"a\": 1,  \"b\": 2}"},
        {"\r\n\n\r\r", ""},
        {"\xe9t\xe9\n\xc3\xa9\r\n\xff", "\xe9t\xe9\xc3\xa9\xff"},
        {"a\0\nb\t\v\f"s, "a\0b\t\v\f"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavrel::RemoveLineBreaks(c.in), c.out) << c.in;
    }
}

TEST(LinesTextLength, CountsEveryLineWithCrLf) {
    struct Case {
        std::string text;
        qint64 length;
    };
    // Each line counts its content plus two: "a\r\rb" has two content bytes and three lines, the
    // middle one empty, so 2 + 3 * 2 = 8.
    const Case cases[] = {
        {"", 0},       {"abc", 5},        {"a\nb\nc", 9}, {"a\r\nb\r\n", 6}, {"\n", 2},
        {"\r", 2},     {"\r\n", 2},       {"\n\n", 4},    {"\n\r", 4},  // LF then a lone CR: two
                                                                        // lines
        {"a\r\rb", 8}, {"a\n\xff\0"s, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavrel::LinesTextLength(c.text), c.length) << c.text;
    }
}

TEST(SideCopyPath, ReplacesTxtInTheFileNameOnly) {
    struct Case {
        fs::path source;
        fs::path copy;
    };
    // Matching is case-sensitive; a name without ".txt" gets ".json" appended.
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
