/*
 * Builds a line index from a known ascending list of starts and checks it against that same list:
 * by line number and by position, by walking the lines in order, and by searching for long gaps.
 * VariedStarts makes the list and Build sends it through the builder, so each expected answer is
 * read or worked out from the plain vector and never from the index itself.
 */
#include "LineIndex.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tavrel::LineIndex;
using tavrel::LineIndexBuilder;

// Starts with gaps of every encoded length (one to five bytes and beyond 2^32), over several
// groups, so that lookups cross group boundaries and read multi-byte gaps.
std::vector<qint64> VariedStarts() {
    const qint64 gaps[] = {1, 2, 127, 128, 16383, 16384, 3, 1LL << 21, 5'000'000'000LL, 1};
    std::vector<qint64> starts;
    qint64 start = 0;
    // Three full groups and seven lines over, so the index also ends in a group that is not full.
    for (int i = 0; i < 3 * static_cast<int>(LineIndex::kGroup) + 7; ++i) {
        starts.push_back(start);
        // The gap is added after the start is stored, so the list begins 0, 1, 3, 130, 258, 16641
        // and line i ends where gap i % 10 says.
        start += gaps[i % std::size(gaps)];
    }
    return starts;
}

LineIndex Build(const std::vector<qint64>& starts) {
    LineIndexBuilder builder;
    for (const qint64 start : starts) {
        builder.append(start);
    }
    return builder.finish();
}

TEST(LineIndex, GivesBackEveryStartAndTheLineOfEveryPosition) {
    const std::vector<qint64> starts = VariedStarts();
    const LineIndex index = Build(starts);
    ASSERT_EQ(index.count(), static_cast<qint64>(starts.size()));
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const auto line = static_cast<qint64>(i);
        ASSERT_EQ(index.start(line), starts[i]) << i;
        EXPECT_EQ(index.lineAt(starts[i]), line) << i;
        if (i + 1 < starts.size()) {
            // The byte just before the next start still belongs to this line; the last line has no
            // next start and is left out here.
            EXPECT_EQ(index.lineAt(starts[i + 1] - 1), line) << i;
        }
    }
    EXPECT_EQ(index.lineAt(starts.back() + 1'000'000), index.count() - 1);
    EXPECT_EQ(index.lineAt(-1), 0);

    const LineIndex empty;
    EXPECT_EQ(empty.count(), 0);
    // With no lines at all the answer is still 0, so a caller has to look at count() before using
    // it as a line.
    EXPECT_EQ(empty.lineAt(5), 0);
    EXPECT_EQ(Build({}).count(), 0);
}

TEST(LineIndex, WalksLinesInOrderFromAnyLine) {
    const std::vector<qint64> starts = VariedStarts();
    const LineIndex index = Build(starts);
    const qint64 count = index.count();
    // The first line, both sides of the first group boundary, and the last line, from which the
    // walk gives a single start.
    for (const qint64 first : {qint64{0}, LineIndex::kGroup - 1, LineIndex::kGroup, count - 1}) {
        std::vector<qint64> seen;
        index.forEachLine(first, [&](qint64 line, qint64 start) {
            EXPECT_EQ(line, first + static_cast<qint64>(seen.size()));
            seen.push_back(start);
            return true;
        });
        EXPECT_EQ(seen, std::vector<qint64>(starts.begin() + first, starts.end())) << first;
    }
    int calls = 0;
    // Returning false ends the walk: the fifth call yields 5 < 5, so no sixth one follows.
    index.forEachLine(3, [&](qint64, qint64) { return ++calls < 5; });
    EXPECT_EQ(calls, 5);
}

TEST(LineIndex, FindsExactlyTheLinesLongerThanAGap) {
    const std::vector<qint64> starts = VariedStarts();
    const LineIndex index = Build(starts);
    for (const qint64 minGap : {qint64{0}, qint64{127}, qint64{16384}, qint64{1} << 40}) {
        std::vector<qint64> expected;
        for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
            // Strictly longer: with minGap 127 a gap of 127 is left out and 128 is found. The last
            // line has no gap, and 2^40 is above the largest gap of 5'000'000'000, so nothing is
            // expected there.
            if (starts[i + 1] - starts[i] > minGap) {
                expected.push_back(static_cast<qint64>(i));
            }
        }
        std::vector<qint64> found;
        index.forEachLongLine(minGap, [&](qint64 line, qint64 start, qint64 next) {
            EXPECT_EQ(start, starts[static_cast<std::size_t>(line)]);
            EXPECT_EQ(next, starts[static_cast<std::size_t>(line) + 1]);
            found.push_back(line);
        });
        EXPECT_EQ(found, expected) << minGap;
    }
}

}  // namespace
