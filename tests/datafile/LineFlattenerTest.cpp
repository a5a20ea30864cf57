#include "LineFlattener.h"

#include "LineOracles.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_literals;

std::vector<qint64> Starts(const tavrel::LineIndex& lines) {
    std::vector<qint64> starts;
    lines.forEachLine(0, [&](qint64, qint64 start) {
        starts.push_back(start);
        return true;
    });
    return starts;
}

TEST(RemoveLineBreaks, TakesOutEveryCrAndLfOnly) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"{\"a\": 1}", "{\"a\": 1}"},
        {"{\r\n  \"a\": 1,\n  \"b\": 2\r}\r\n", "{  \"a\": 1,  \"b\": 2}"},
        {"\r\n\n\r\r", ""},
        {"\xe9t\xe9\n\xc3\xa9\r\n\xff", "\xe9t\xe9\xc3\xa9\xff"},
        {"a\0\nb\t\v\f"s, "a\0b\t\v\f"s},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavrel::oracle::RemoveLineBreaks(c.in), c.out) << c.in;
    }
}

TEST(LinesTextLength, CountsEveryLineWithCrLf) {
    struct Case {
        std::string text;
        qint64 length;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 5},
        {"a\nb\nc", 9},
        {"a\r\nb\r\n", 6},
        {"\n", 2},
        {"\r", 2},
        {"\r\n", 2},
        {"\n\n", 4},
        {"\n\r", 4},  // LF then a lone CR: two
                      // lines
        {"a\r\rb", 8},
        {"a\n\xff\0"s, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tavrel::oracle::LinesTextLength(c.text), c.length) << c.text;
    }
}

// The flattener against the plain rules: the bytes as RemoveLineBreaks keeps them, the length
// LinesTextLength gives, and the line starts of the text with each break as one LF. Fed whole,
// in two pieces cut at every place (a CR LF split between pieces included) and byte by byte.
TEST(LineFlattener, FlattensAndIndexesInOnePassWhereverThePiecesAreCut) {
    struct Case {
        std::string in;
        std::vector<qint64> starts;
    };
    const Case cases[] = {
        {"", {}},
        {"abc", {0}},
        {"a\nb\n", {0, 2}},
        {"a\r\nb\r\n", {0, 2}},
        {"a\rb", {0, 2}},
        {"\n", {0}},
        {"\r\n\r\n", {0, 1}},
        {"a\r\r\nb", {0, 2, 3}},
        {"\n\r", {0, 1}},
        {"0123456789abcdef\r\n0123456\n89\r\n\r\n", {0, 17, 25, 28}},
        // Bytes a word-wise search could mistake for breaks, next to real ones.
        {"\x8d\x8a\x0e\x0b\xff\r\n\x8d\x8d\x8d\x8d\x8d\x8d\x8d\x8d\x8d\n\x0a\x8a"s, {0, 6, 16, 17}},
        {"a\0\nb\t\v\f"s, {0, 3}},
    };
    for (const Case& c : cases) {
        const std::string kept = tavrel::oracle::RemoveLineBreaks(c.in);
        std::vector<std::vector<std::size_t>> cuts = {{}};
        for (std::size_t at = 1; at < c.in.size(); ++at) {
            cuts.push_back({at});
        }
        std::vector<std::size_t> everyByte;
        for (std::size_t at = 1; at < c.in.size(); ++at) {
            everyByte.push_back(at);
        }
        cuts.push_back(everyByte);
        for (const auto& cut : cuts) {
            SCOPED_TRACE(::testing::PrintToString(c.in) + " cut " + ::testing::PrintToString(cut));
            tavrel::LineFlattener flattener;
            std::string out(c.in.size(), '?');
            char* end = out.data();
            std::size_t from = 0;
            for (std::size_t at : cut) {
                end = flattener.feed(std::string_view(c.in).substr(from, at - from), end);
                from = at;
            }
            end = flattener.feed(std::string_view(c.in).substr(from), end);
            out.resize(static_cast<std::size_t>(end - out.data()));
            EXPECT_EQ(out, kept);
            EXPECT_EQ(flattener.flatSize(), static_cast<qint64>(kept.size()));
            EXPECT_EQ(flattener.linesTextLength(), tavrel::oracle::LinesTextLength(c.in));
            EXPECT_EQ(Starts(flattener.finish()), c.starts);
        }
        // In place, as the read may do it.
        std::string inPlace = c.in;
        tavrel::LineFlattener flattener;
        const char* end = flattener.feed(inPlace, inPlace.data());
        EXPECT_EQ(std::string_view(inPlace.data(), end), kept);
    }
}

// In place the output trails the input by the breaks taken out so far, and a word copied ahead
// must not overwrite the bytes still to be read. A first break moves the output behind; a second
// one at every offset after it lands inside, at the edge and past the next 8-byte word. Fed whole
// and in two pieces, each piece flattened where the last one ended, as a read into the body would.
TEST(LineFlattener, FlattensInPlaceWhereverTheBreaksFall) {
    const std::string_view breaks[] = {"\n", "\r\n", "\r", "\n\r\n"};
    const std::string letters = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
    for (const std::string_view first : breaks) {
        for (const std::string_view second : breaks) {
            for (std::size_t at = 0; at <= 9; ++at) {
                for (std::size_t gap = 0; gap <= 18; ++gap) {
                    std::string text = letters;
                    text.insert(at + gap, second);
                    text.insert(at, first);
                    const std::string kept = tavrel::oracle::RemoveLineBreaks(text);
                    const std::vector<qint64> starts = tavrel::oracle::LineStarts(text);
                    for (const std::size_t cut : {text.size(), at + first.size() + 3}) {
                        SCOPED_TRACE(::testing::PrintToString(text) + " cut " +
                                     std::to_string(cut));
                        std::string buffer = text;
                        tavrel::LineFlattener flattener;
                        char* end =
                            flattener.feed(std::string_view(buffer).substr(0, cut), buffer.data());
                        end = flattener.feed(std::string_view(buffer).substr(cut), end);
                        EXPECT_EQ(std::string_view(buffer.data(), end), kept);
                        EXPECT_EQ(flattener.linesTextLength(),
                                  tavrel::oracle::LinesTextLength(text));
                        EXPECT_EQ(Starts(flattener.finish()), starts);
                    }
                }
            }
        }
    }
}

// Into a buffer of its own the flattener takes whole blocks of 64 bytes while enough bytes
// follow, opening each line at the break before it. Breaks of each kind land on every byte of a
// block's edge and of the last bytes before the slow path takes over, a CR LF split between two
// blocks or two pieces included; the text is fed whole and cut at every place, into exactly the
// room it may use.
TEST(LineFlattener, FlattensWholeBlocksWhereverTheBreaksFall) {
    std::string letters;
    for (int i = 0; i < 200; ++i) {
        letters += static_cast<char>('a' + i % 26);
    }
    const std::string_view breaks[] = {"\n", "\r\n", "\r", "\r\r\n", "\n\n"};
    std::vector<std::string> texts = {letters, "\r\n" + letters, letters + "\r\n"};
    for (const std::string_view kind : breaks) {
        for (const std::size_t at : {0,   1,   15,  16,  62,  63,  64,  65,  79,  80,
                                     126, 127, 128, 129, 136, 137, 150, 190, 199, 200}) {
            std::string text = letters;
            text.insert(at, kind);
            // A second break a line of 20 bytes on, as pretty-printed JSON has them.
            text.insert(std::min(at + kind.size() + 20, text.size()), "\r\n");
            texts.push_back(text);
        }
    }
    std::string onlyBreaks;
    for (int i = 0; i < 60; ++i) {
        onlyBreaks += i % 3 ? "\r\n" : "\n";
    }
    texts.push_back(onlyBreaks + letters + onlyBreaks);
    for (const std::string& text : texts) {
        const std::string kept = tavrel::oracle::RemoveLineBreaks(text);
        const std::vector<qint64> starts = tavrel::oracle::LineStarts(text);
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            SCOPED_TRACE(::testing::PrintToString(text) + " cut " + std::to_string(cut));
            tavrel::LineFlattener flattener;
            std::vector<char> out(text.size());
            char* end = flattener.feed(std::string_view(text).substr(0, cut), out.data());
            end = flattener.feed(std::string_view(text).substr(cut), end);
            ASSERT_EQ(std::string_view(out.data(), end), kept);
            EXPECT_EQ(flattener.linesTextLength(), tavrel::oracle::LinesTextLength(text));
            ASSERT_EQ(Starts(flattener.finish()), starts);
        }
    }
}

}  // namespace
