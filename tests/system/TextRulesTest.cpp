// Outside text in our own words: control bytes escaped; letter case compared as ASCII.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "AsciiCase.h"
#include "ControlEscape.h"

namespace {

// Checks two sets of text helpers. A table of EscapeCase values and a sweep over all byte values
// test the escaping of controls; the AsciiCaseTest tests check that comparing and lowering ignore
// the locale and bytes outside ASCII. Each case's name becomes part of a test name, so it must be
// unique and made of letters and digits.
struct EscapeCase {
    const char* name;
    std::string in;
    std::string out;
};

class EscapeControlsTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeControlsTest, WritesEachControlAsAVisibleEscape) {
    const EscapeCase& c = GetParam();
    EXPECT_EQ(tavrel::EscapeControls(c.in), c.out);
    // HoldsControls must answer true exactly when escaping changes the text.
    EXPECT_EQ(tavrel::HoldsControls(c.in), c.in != c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EscapeControlsTest,
    testing::Values(
        EscapeCase{"Plain", "Import done: 12 rows", "Import done: 12 rows"},
        EscapeCase{"TabStays", "a\tb", "a\tb"},
        EscapeCase{"CrForgesNoLine", "http://h/a\rImport done", "http://h/a\\rImport done"},
        EscapeCase{"CrLf", "x\r\ny", "x\\r\\ny"},
        EscapeCase{"EscAndBel", "\x1B]0;owned\a\x1B[31mred", "\\x1B]0;owned\\a\\x1B[31mred"},
        EscapeCase{"NulAndDel", std::string("a\0b\x7F", 4), "a\\0b\\x7F"},
        EscapeCase{"OtherC0", "\x01\x1F\b\f\v", "\\x01\\x1F\\b\\f\\v"},
        EscapeCase{"Utf8C1",
                   "a\xC2\x9B"
                   "1m\xC2\x85",
                   "a\\u009B1m\\u0085"},
        EscapeCase{"LoneC1Byte",
                   "a\x9B"
                   "31m",
                   "a\\x9B31m"},
        EscapeCase{"LettersWithC1LookingTails", "\xC3\x89t\xC3\xA9 \xE2\x80\x99 \xF0\x9F\x98\x80",
                   "\xC3\x89t\xC3\xA9 \xE2\x80\x99 \xF0\x9F\x98\x80"},
        EscapeCase{"Nbsp",
                   "1\xC2\xA0"
                   "000",
                   "1\xC2\xA0"
                   "000"},
        EscapeCase{"BackslashesStay", "C:\\data\\x.txt \\r", "C:\\data\\x.txt \\r"},
        EscapeCase{"TooManyContinuations", "\xC3\xA9\x85", "\xC3\xA9\\x85"}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

TEST(EscapeControlsTest, NoByteBelowSpaceButTabSurvivesAnyInput) {
    std::string every;
    for (int b = 0; b < 256; ++b) {
        // Each value occurs twice, once before its complement and once after it: round 1 adds 01
        // FE, round 254 adds FE 01.
        every += static_cast<char>(b);
        every += static_cast<char>(255 - b);
    }
    for (const char c : tavrel::EscapeControls(every)) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the comparison with
        // 0x20.
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 0x20 || byte == '\t') << static_cast<int>(byte);
        EXPECT_NE(byte, 0x7F);
    }
}

TEST(AsciiCaseTest, IgnoresTheUsersLocale) {
    // tr_TR lowers 'I' to a dotless i that the C library cannot give as one byte; where the
    // locale is not installed the check still runs in the C locale.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "tr_TR.UTF-8");
    EXPECT_TRUE(tavrel::AsciiEqualIgnoringCase("LOCATION", "location"));
    EXPECT_TRUE(tavrel::AsciiEqualIgnoringCase("INTRANET.localhost", "intranet.LOCALHOST"));
    EXPECT_EQ(tavrel::AsciiLowered("NOFILE.TXT"), "nofile.txt");
    // The locale belongs to the whole process, so later tests would inherit it. The checks above
    // are EXPECT, not ASSERT, so a failure still gets here.
    std::setlocale(LC_ALL, before.c_str());
}

TEST(AsciiCaseTest, ComparesAsciiLettersOnly) {
    // The second bytes, 89 and A9, differ by 0x20 just as 'A' and 'a' do, yet they aren't ASCII
    // letters.
    EXPECT_FALSE(tavrel::AsciiEqualIgnoringCase("\xC3\x89", "\xC3\xA9"));  // É, é
    EXPECT_FALSE(tavrel::AsciiEqualIgnoringCase("abc", "abcd"));
    // These also differ by 0x20 only, so flipping that bit without a check for letters would make
    // them equal.
    EXPECT_FALSE(tavrel::AsciiEqualIgnoringCase("[", "{"));
    EXPECT_TRUE(tavrel::AsciiStartsWithIgnoringCase("Content-Encoding: gzip", "content-encoding:"));
    EXPECT_TRUE(tavrel::AsciiEndsWithIgnoringCase("DATA.TXT", ".txt"));
    // The suffix is longer than the text, so it can't match.
    EXPECT_FALSE(tavrel::AsciiEndsWithIgnoringCase("txt", ".txt"));
}

}  // namespace
