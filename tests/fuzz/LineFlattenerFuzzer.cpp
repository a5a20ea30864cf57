// The line flattener and its line index against the line rules written out plainly: the same
// bytes, lines and starts whether a text comes whole, in random pieces, a byte at a time or in
// place; and the compact index against a plain list of starts, with gaps of every size.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "LineFlattener.h"
#include "LineIndex.h"
#include "LineOracles.h"
#include "TextOracles.h"

namespace {

using tavrel::LineFlattener;
using tavrel::LineIndex;
using tavrel::LineIndexBuilder;
using tavrel::fuzz::Fail;
using tavrel::fuzz::LineStarts;
using tavrel::fuzz::Printable;

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

std::string Where(const char* how, std::string_view text) {
    return std::string(how) + " of " + Printable(text);
}

// The index answers every question as the plain list does.
void CheckIndex(const LineIndex& index, const std::vector<qint64>& starts, std::minstd_rand& random,
                const std::string& where) {
    const auto count = static_cast<qint64>(starts.size());
    FUZZ_CHECK(index.count() == count, where);
    if (count == 0) {
        FUZZ_CHECK(index.lineAt(5) == 0, where);
        index.forEachLine(0,
                          [&](qint64, qint64) -> bool { Fail("a line in an empty index", where); });
        index.forEachLongLine(0, [&](qint64, qint64, qint64) { Fail("a long line", where); });
        return;
    }
    auto someLines = [&](auto&& check) {
        if (count <= 600) {
            for (qint64 line = 0; line < count; ++line) {
                check(line);
            }
        } else {
            for (int i = 0; i < 300; ++i) {
                check(static_cast<qint64>(random() % static_cast<std::uint64_t>(count)));
            }
            check(count - 1);
        }
    };
    someLines([&](qint64 line) {
        FUZZ_CHECK(index.start(line) == starts[line], where + ", line " + std::to_string(line));
    });
    // lineAt: just before, at and just after each start, and before the text.
    const auto lineAt = [&](qint64 pos) -> qint64 {
        const auto it = std::upper_bound(starts.begin(), starts.end(), pos);
        return it == starts.begin() ? 0 : static_cast<qint64>(it - starts.begin()) - 1;
    };
    someLines([&](qint64 line) {
        for (const qint64 pos : {starts[line] - 1, starts[line], starts[line] + 1}) {
            FUZZ_CHECK(index.lineAt(pos) == lineAt(pos), where + ", pos " + std::to_string(pos));
        }
    });
    FUZZ_CHECK(index.lineAt(-1) == 0 && index.lineAt(starts.back() + 1000) == count - 1, where);
    // forEachLine from any line, stopped at any point.
    for (int round = 0; round < 3; ++round) {
        const qint64 first = static_cast<qint64>(random() % static_cast<std::uint64_t>(count + 1)) -
                             (round == 0 ? 1 : 0);
        const qint64 stopAfter = 1 + static_cast<qint64>(random() % 700);
        qint64 expected = std::max<qint64>(first, 0);
        qint64 seen = 0;
        index.forEachLine(first, [&](qint64 line, qint64 start) {
            FUZZ_CHECK(line == expected && start == starts[line], where);
            ++expected;
            return ++seen < stopAfter;
        });
        FUZZ_CHECK(seen == std::min(stopAfter, count - std::max<qint64>(first, 0)), where);
    }
    // forEachLongLine: exactly the lines but the last whose next start is more than minGap on.
    for (const qint64 minGap : {qint64{0}, qint64{1}, static_cast<qint64>(random() % 300)}) {
        std::vector<qint64> expected;
        for (qint64 line = 0; line + 1 < count; ++line) {
            if (starts[line + 1] - starts[line] > minGap) {
                expected.push_back(line);
            }
        }
        std::vector<qint64> seen;
        index.forEachLongLine(minGap, [&](qint64 line, qint64 start, qint64 next) {
            FUZZ_CHECK(start == starts[line] && next == starts[line + 1], where);
            seen.push_back(line);
        });
        FUZZ_CHECK(seen == expected, where + ", min gap " + std::to_string(minGap));
    }
}

struct Fed {
    std::string bytes;
    qint64 lineCount = 0;
    qint64 linesTextLength = 0;
    LineIndex lines;
};

// The text through one flattener in the given pieces. In place, the pieces are read from the
// buffer the flat text is written to, as the text model does; otherwise the output is separate,
// as the data file's reader has it. After each piece the bytes kept so far are checked.
Fed Feed(std::string_view text, const std::vector<std::size_t>& cuts, bool inPlace,
         const std::string& where) {
    std::string buffer(text);
    std::string separate(text.size(), '\0');
    char* const outStart = inPlace ? buffer.data() : separate.data();
    char* out = outStart;
    LineFlattener flattener;
    std::size_t from = 0;
    qint64 keptSoFar = 0;
    for (const std::string_view piece : tavrel::fuzz::Pieces(text, cuts)) {
        out = flattener.feed(std::string_view(buffer.data() + from, piece.size()), out);
        from += piece.size();
        keptSoFar += std::count_if(piece.begin(), piece.end(), [](char c) { return !IsBreak(c); });
        FUZZ_CHECK(out - outStart == keptSoFar && flattener.flatSize() == keptSoFar,
                   where + ", after byte " + std::to_string(from));
    }
    Fed fed;
    fed.bytes.assign(outStart, out);
    fed.lineCount = flattener.lineCount();
    fed.linesTextLength = flattener.linesTextLength();
    fed.lines = flattener.finish();
    FUZZ_CHECK(flattener.flatSize() == 0 && flattener.lineCount() == 0, where);
    return fed;
}

// Starts from gaps read off the bytes: most small, some of up to 40 bits, so that the index's
// variable-length numbers take every length they can.
std::vector<qint64> StartsFromGaps(std::string_view bytes) {
    std::vector<qint64> starts;
    qint64 start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        qint64 gap = b + 1;
        if (b >= 0xF0 && i + 5 < bytes.size()) {
            gap = 1;
            for (int k = 0; k < 5; ++k) {
                gap = gap * 256 + static_cast<unsigned char>(bytes[++i]);
            }
        }
        starts.push_back(start);
        start += gap;
    }
    return starts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = tavrel::fuzz::AsText(data, size);
    auto random = tavrel::fuzz::GeneratorFor(text);

    const std::string flat = tavrel::oracle::RemoveLineBreaks(text);
    const qint64 linesTextLength = tavrel::oracle::LinesTextLength(text);
    const std::vector<qint64> starts = LineStarts(text);

    struct Way {
        const char* name;
        std::vector<std::size_t> cuts;
        bool inPlace;
    };
    std::vector<Way> ways = {
        {"whole", {}, false},
        {"whole in place", {}, true},
        {"random pieces", tavrel::fuzz::RandomCuts(size, random), false},
        {"random pieces in place", tavrel::fuzz::RandomCuts(size, random), true}};
    if (size <= 512) {
        ways.push_back({"a byte at a time", tavrel::fuzz::EveryByte(size), false});
        ways.push_back({"a byte at a time in place", tavrel::fuzz::EveryByte(size), true});
    }
    for (const Way& way : ways) {
        const std::string where = Where(way.name, text);
        const Fed fed = Feed(text, way.cuts, way.inPlace, where);
        FUZZ_CHECK(fed.bytes == flat, where + " gave " + Printable(fed.bytes));
        FUZZ_CHECK(fed.linesTextLength == linesTextLength, where);
        FUZZ_CHECK(fed.lineCount == static_cast<qint64>(starts.size()), where);
        CheckIndex(fed.lines, starts, random, where);
    }

    LineIndexBuilder builder;
    const std::vector<qint64> gapStarts = StartsFromGaps(text);
    for (const qint64 start : gapStarts) {
        builder.append(start);
    }
    FUZZ_CHECK(builder.count() == static_cast<qint64>(gapStarts.size()), "builder count");
    CheckIndex(builder.finish(), gapStarts, random, Where("gaps", text));
    return 0;
}
