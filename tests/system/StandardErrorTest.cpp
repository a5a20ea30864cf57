// Standard error as the journal reads it: which stream JOURNAL_STREAM names, and a priority in
// front of every line, since the journal makes an entry of each.
#include "StandardError.h"

#include <gtest/gtest.h>

namespace {

using tavrel::LinePriority;

// Two tables of literal inputs check NamesStream and JournalLines as plain text functions, so no
// test sets JOURNAL_STREAM or redirects standard error. The match is strict: one decimal device, a
// colon and one decimal inode, with no blank, sign, hex or trailing text. Each failure message
// quotes its input, which keeps a stray blank visible.
TEST(StandardError, JournalStreamNamesOneDeviceAndInode) {
    const struct {
        const char* value;
        bool names;
    } cases[] = {
        {"2049:131", true},    {"18446744073709551615:131", false},  // another device
        {"2049:132", false},   {"", false},
        {":", false},          {"2049", false},
        {"2049:", false},      {":131", false},
        {"2049:131:7", false}, {"2049:131 ", false},
        {" 2049:131", false},  {"0x801:131", false},
        {"-2049:131", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tavrel::NamesStream(c.value, 2049, 131), c.names) << '"' << c.value << '"';
    }
    // The largest 64-bit number is a valid device. The table refuses the same text only because it
    // asks about device 2049.
    EXPECT_TRUE(tavrel::NamesStream("18446744073709551615:131", 18446744073709551615ull, 131));
}

// A final line feed ends its line and opens no further one, so "" and "\n" both give one "<3>\n",
// while the empty line inside "a\n\nb" keeps its own entry.
TEST(StandardError, EveryLineCarriesThePriority) {
    const struct {
        const char* text;
        LinePriority priority;
        const char* lines;
    } cases[] = {
        {"Error: refused", LinePriority::Error, "<3>Error: refused\n"},
        {"stopped", LinePriority::Warning, "<4>stopped\n"},
        {"answer\r\nin two lines", LinePriority::Info, "<6>answer\n<6>in two lines\n"},
        {"a\n\nb", LinePriority::Notice, "<5>a\n<5>\n<5>b\n"},
        {"ends with a line feed\n", LinePriority::Error, "<3>ends with a line feed\n"},
        {"", LinePriority::Error, "<3>\n"},
        {"\n", LinePriority::Error, "<3>\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tavrel::JournalLines(c.priority, c.text), c.lines) << '"' << c.text << '"';
    }
}

}  // namespace
