// What the client takes from an answer's header lines, how it keeps the body, and how a body is
// shown to a person.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "AnswerBuffer.h"
#include "AnswerHeaders.h"
#include "ShownAnswer.h"

namespace {

using tavrel::AnswerHeaders;

// ---------------------------------------------------------------------------------------------
// Header lines

struct HeadersCase {
    // Ends up as the last part of the generated test's name, so it must be unique in the table and
    // hold only letters, digits and underscores.
    const char* name;
    std::vector<std::string> lines;  // a status line's code is read from its second word
    int code;
    std::string reason;
    // True in the rows whose last line is the blank one. A new status line after that blank takes
    // it back to false, as the row with an interim answer first expects.
    bool ended;
    // The first target that isn't empty, with the blanks around it trimmed; an empty string when
    // no line names one.
    std::string location;
    // The first target that differs from `location`. Repeating the same target leaves it unset,
    // and a third one doesn't replace it: /first, /second, /third gives /second.
    std::optional<std::string> otherLocation;
    // Lower-cased and in order of arrival, gathered over several header lines; empty list items
    // and identity are dropped.
    std::vector<std::string> codings;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `HeadersCase`. A failing row is then printed by its name.
void PrintTo(const HeadersCase& c, std::ostream* os) {
    *os << c.name;
}

class AnswerHeadersTest : public testing::TestWithParam<HeadersCase> {};

TEST_P(AnswerHeadersTest, KeepsTheLastAnswersStatusTargetAndCodings) {
    const HeadersCase& c = GetParam();
    AnswerHeaders headers;
    for (const std::string& line : c.lines) {
        // The code is taken at a fixed place: in "HTTP/1.1 302 Found" it starts at index 9. A row
        // therefore needs a three-character version such as 1.1; "HTTP/2 200" would be read
        // wrongly. Lines that are no status line pass 0.
        const int code = line.rfind("HTTP/", 0) == 0 ? std::stoi(line.substr(9, 3)) : 0;
        // One object reads all the lines of a row, so what an earlier answer left behind would
        // show in the checks below.
        headers.readLine(line, code);
    }
    EXPECT_EQ(headers.code(), c.code);
    EXPECT_EQ(headers.reason(), c.reason);
    EXPECT_EQ(headers.ended(), c.ended);
    EXPECT_EQ(headers.location(), c.location);
    EXPECT_EQ(headers.otherLocation(), c.otherLocation);
    EXPECT_EQ(headers.codings(), c.codings);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerHeadersTest,
    testing::Values(HeadersCase{"Redirect",
                                {"HTTP/1.1 302 Found\r\n", "Location:  /next?a=1 \r\n", "\r\n"},
                                302,
                                "Found",
                                true,
                                "/next?a=1",
                                std::nullopt,
                                {}},
                    HeadersCase{"TheSameTargetTwiceIsOne",
                                {"HTTP/1.1 301 Moved\r\n", "Location: /a\r\n", "location: /a\r\n"},
                                301,
                                "Moved",
                                false,
                                "/a",
                                std::nullopt,
                                {}},
                    HeadersCase{"TwoTargets",
                                {"HTTP/1.1 302 Found\r\n", "Location: /first\r\n",
                                 "LOCATION: /second\r\n", "Location: /third\r\n", "\r\n"},
                                302,
                                "Found",
                                true,
                                "/first",
                                "/second",
                                {}},
                    HeadersCase{"AnEmptyTargetNamesNone",
                                {"HTTP/1.1 302 Found\r\n", "Location: \r\n", "Location: /a\r\n"},
                                302,
                                "Found",
                                false,
                                "/a",
                                std::nullopt,
                                {}},
                    // An interim answer's headers are no part of the final one's.
                    HeadersCase{"InterimAnswerThenTheFinalOne",
                                {"HTTP/1.1 100 Continue\r\n", "Location: /x\r\n",
                                 "Content-Encoding: br\r\n", "\r\n", "HTTP/1.1 200 OK\r\n"},
                                200,
                                "OK",
                                false,
                                "",
                                std::nullopt,
                                {}},
                    HeadersCase{
                        "AnInterimAnswerAlone",
                        {"HTTP/1.1 101 Switching Protocols\r\n", "Upgrade: h2c\r\n", "\r\n"},
                        101,
                        "Switching Protocols",
                        true,
                        "",
                        std::nullopt,
                        {}},
                    HeadersCase{"CodingsInOrderAnyCaseIdentityLeftOut",
                                {"HTTP/1.1 200 OK\r\n", "Content-Encoding: gzip, Identity,,\r\n",
                                 "content-encoding:BR\r\n", "\r\n"},
                                200,
                                "OK",
                                true,
                                "",
                                std::nullopt,
                                {"gzip", "br"}},
                    HeadersCase{"ReasonPhraseEscaped",
                                {"HTTP/1.1 200 O\x1B[2JK\rdone\r\n"},
                                200,
                                "O\\x1B[2JK\\rdone",
                                false,
                                "",
                                std::nullopt,
                                {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST can use this suite name beside the fixture of the same name, because the
// parameterized tests are registered under "Cases/AnswerHeadersTest".
TEST(AnswerHeadersTest, TheFirstCodingNotDecodableIsNamed) {
    const std::vector<std::string> decodable = {"identity", "gzip", "deflate"};
    EXPECT_EQ(tavrel::FirstUndecodable({"gzip", "deflate"}, decodable), std::nullopt);
    // Both br and compress are missing from the list; the one that comes first in the answer's
    // order is returned.
    EXPECT_EQ(tavrel::FirstUndecodable({"gzip", "br", "compress"}, decodable), "br");
    EXPECT_EQ(tavrel::FirstUndecodable({}, {}), std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// The body as it arrives

// Bytes no two positions share in a row, so that a piece out of place shows.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // i * 7 alone repeats every 256 bytes. Adding i / 251 shifts each later stretch: byte 0 is
        // 0, while byte 256 is (1792 + 1) % 256 = 1.
        bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
    }
    return bytes;
}

TEST(AnswerBufferTest, KeepsEveryByteInOrderPastTheDirectPartAndAcrossBlocks) {
    const std::string answer = Pattern(1000);
    // Pieces smaller than a block, one that exactly fills the direct part, one that runs over
    // several blocks in a single call (10 direct, then 54 over blocks of seven), and the whole
    // answer at once.
    for (const std::size_t piece : {1u, 3u, 10u, 64u, 1000u}) {
        // Text already in the string must survive, and `size()` must not count it.
        std::string out = "kept|";
        {
            // Small sizes: ten bytes kept directly, blocks of seven.
            tavrel::AnswerBuffer buffer(out, 10, 7);
            for (std::size_t at = 0; at < answer.size(); at += piece) {
                // The last piece may be short: with pieces of 64, the sixteenth append has only 40
                // bytes left.
                buffer.append(answer.data() + at, std::min(piece, answer.size() - at));
            }
            EXPECT_EQ(buffer.size(), answer.size());
            // The string is compared after the buffer is destroyed, so the destructor must not add
            // the bytes again once this has run.
            buffer.finish();
        }
        // Compared inside EXPECT_TRUE so that a mismatch reports the piece size and not a thousand
        // binary bytes.
        EXPECT_TRUE(out == "kept|" + answer) << "pieces of " << piece;
    }
}

TEST(AnswerBufferTest, ANewHopStartsAgainAndAnAbandonedOneKeepsWhatCame) {
    std::string out = "kept|";
    {
        tavrel::AnswerBuffer buffer(out, 4, 3);
        // Thirteen bytes overfill the four direct ones and go on into blocks of three, so
        // `clear()` has both kinds of storage to empty.
        buffer.append("redirect body", 13);
        buffer.clear();
        // The direct bytes are gone from the string at once, but the text that was there before
        // the buffer stays.
        EXPECT_EQ(out, "kept|");
        EXPECT_EQ(buffer.size(), 0u);
        buffer.append("final ", 6);
        buffer.append("answer, cut", 11);
        // Left without finish(), as when the request fails: what came is still handed on.
    }
    EXPECT_EQ(out, "kept|final answer, cut");
}

// ---------------------------------------------------------------------------------------------
// A body shown to a person

struct ShownCase {
    const char* name;
    std::string answer;
    // Counted in bytes of the raw answer, before escaping: three bytes such as \x80 may be shown
    // as twelve characters.
    std::size_t limit;
    std::string shown;
};

void PrintTo(const ShownCase& c, std::ostream* os) {
    *os << c.name;
}

class ShownAnswerTest : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownAnswerTest, ShowsAScreenfulEscaped) {
    const ShownCase& c = GetParam();
    EXPECT_EQ(tavrel::ShownAnswer(c.answer, c.limit), c.shown);
}

// Follows the total in the note about a cut. Both numbers in that note count raw bytes, not
// characters or escaped text.
const char* const kWhole = " in all: the daily log holds the whole answer]";

// In the four-byte row, "ab", the emoji and "z" make 7 bytes. A limit of 5 falls inside the emoji,
// so the cut moves back to 2 and 5 bytes are left over. The row of bare continuation bytes has no
// character start to go back to, so its cut stays at 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShownAnswerTest,
    testing::Values(
        ShownCase{"Short", "Import done", 64, "Import done"},
        ShownCase{"ControlsEscaped", "Erreur\r\nDone\x1B[2J\a", 64, "Erreur\\r\\nDone\\x1B[2J\\a"},
        ShownCase{"MarkupStays", "<b>Bold</b><img src=\"/dev/zero\">", 64,
                  "<b>Bold</b><img src=\"/dev/zero\">"},
        ShownCase{"ExactlyTheLimit", "0123456789", 10, "0123456789"},
        ShownCase{"OneByteMore", "0123456789A", 10,
                  "0123456789\n[... and 1 byte more, 11" + std::string(kWhole)},
        ShownCase{"Longer", "0123456789ABCDEF", 10,
                  "0123456789\n[... and 6 bytes more, 16" + std::string(kWhole)},
        // The limit falls inside "é" (two bytes) or the emoji (four): cut before it.
        ShownCase{"CutBeforeACharacter", "abc\xC3\xA9!", 4,
                  "abc\n[... and 3 bytes more, 6" + std::string(kWhole)},
        ShownCase{"CutBeforeAFourByteCharacter", "ab\xF0\x9F\x98\x80z", 5,
                  "ab\n[... and 5 bytes more, 7" + std::string(kWhole)},
        // Bytes that are no UTF-8 are cut where the limit falls, and show escaped.
        ShownCase{"NoUtf8", "\x80\x81\x82\x83\x84\x85", 3,
                  "\\x80\\x81\\x82\n[... and 3 bytes more, 6" + std::string(kWhole)},
        // The escape of what is shown, never of what is not: a control past the cut is left.
        ShownCase{"ControlPastTheCut", "abc\x1B", 3,
                  "abc\n[... and 1 byte more, 4" + std::string(kWhole)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
