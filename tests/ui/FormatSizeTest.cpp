/*
 * Checks two functions: the text FormatSize gives for a byte count in a given locale, and the
 * whole percentage ProgressPercent gives for a position in a total. The size tests hand a locale
 * and a list of cases to one shared loop, which adds the size to a failure; the percentage test
 * loops over a table of its own.
 */
#include "FormatSize.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

struct SizeCase {
    qint64 size;
    const char* text;
};

void ExpectSizes(const QLocale& locale, std::initializer_list<SizeCase> cases) {
    for (const SizeCase& c : cases) {
        EXPECT_EQ(FormatSize(c.size, locale).toStdString(), c.text) << c.size;
    }
}

TEST(FormatSize, EnglishUnitsAndBoundaries) {
    // A unit changes only at its exact power of 1024: 1048575 is still KB though it rounds to
    // 1,024.0. GB is the last unit expected, and negative sizes stay in bytes.
    ExpectSizes(QLocale(QLocale::English, QLocale::UnitedStates),
                {
                    {0, "0 Bytes"},
                    {512, "512 Bytes"},
                    {1023, "1,023 Bytes"},
                    {-1, "-1 Bytes"},
                    {-5000000, "-5,000,000 Bytes"},
                    {1024, "1.0 KB"},
                    {1536, "1.5 KB"},
                    {1048575, "1,024.0 KB"},
                    {1048576, "1.0 MB"},
                    {5242880, "5.0 MB"},
                    {1073741823, "1,024.0 MB"},
                    {1073741824, "1.0 GB"},
                    {1099511627776, "1,024.0 GB"},
                    {1288490188800, "1,200.0 GB"},
                });
}

// 1280 bytes is exactly 1.25 KB: QLocale rounds an exact half away from zero.
TEST(FormatSize, ExactHalfRoundsUp) {
    ExpectSizes(QLocale(QLocale::English, QLocale::UnitedStates),
                {{1280, "1.3 KB"}, {1331, "1.3 KB"}, {1126, "1.1 KB"}});
}

TEST(FormatSize, SeparatorsComeFromTheLocale) {
    ExpectSizes(QLocale(QLocale::German, QLocale::Germany),
                {{1023, "1.023 Bytes"}, {1536, "1,5 KB"}, {1048575, "1.024,0 KB"}});
}

TEST(FormatSize, GroupsEvenWhenTheLocaleOmitsGroupSeparators) {
    QLocale locale(QLocale::English, QLocale::UnitedStates);
    // The expected texts keep their separators although this option asks QLocale to drop them.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    ExpectSizes(locale, {{1023, "1,023 Bytes"}, {1048575, "1,024.0 KB"}});
}

TEST(ProgressPercent, RoundsHalvesToEven) {
    struct Case {
        qint64 pos;
        qint64 total;
        int percent;
    };
    // The result is not capped, as 11 of 10 gives 110.
    const Case cases[] = {
        {0, 10, 0},
        {1, 8, 12},     // 12.5
        {27, 200, 14},  // 13.5
        {1, 200, 0},    // 0.5
        {3, 200, 2},    // 1.5
        {1, 3, 33},     // 33.33
        {2, 3, 67},     // 66.67
        {300000, 300000, 100},
        {262144, 300000, 87},  // 87.38
        {6000000000, 8000000000, 75},
        {11, 10, 110},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressPercent(c.pos, c.total), c.percent) << c.pos << "/" << c.total;
    }
}

}  // namespace
