// The text model and its rows against the line rules written out plainly: every line, every
// position and every row of a text, at wrap widths from one byte on, with a fixed width per
// character standing in for a font.
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "LineFlattener.h"
#include "TextModel.h"
#include "TextOracles.h"
#include "TextRowLayout.h"

namespace {

using tavrel::fuzz::Printable;

bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

QString FromUtf8(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A font's widths, fixed: narrow blanks, wide characters beyond ASCII.
qreal Width(const QString& text) {
    qreal width = 0;
    for (const QChar c : text) {
        width += c == QLatin1Char(' ') ? 4 : c.unicode() < 0x80 ? 7 : 11;
    }
    return width;
}

void CheckModel(const TextModel& model, const std::string& joined,
                const std::vector<qint64>& starts, std::minstd_rand& random,
                const std::string& where) {
    const auto count = static_cast<qint64>(starts.size());
    FUZZ_CHECK(model.lineCount() == count, where);
    FUZZ_CHECK(model.textEnd() == static_cast<qint64>(joined.size()), where);
    FUZZ_CHECK(model.plainText() == FromUtf8(joined), where);
    for (qint64 line = 0; line < count; ++line) {
        const qint64 start = starts[line];
        const qint64 end =
            line + 1 < count ? starts[line + 1] - 1 : static_cast<qint64>(joined.size());
        FUZZ_CHECK(model.lineStart(line) == start && model.lineEnd(line) == end,
                   where + ", line " + std::to_string(line));
        FUZZ_CHECK(
            model.lineText(line) == FromUtf8(std::string_view(joined).substr(start, end - start)),
            where + ", line " + std::to_string(line));
    }
    FUZZ_CHECK(model.lineText(-1).isEmpty() && model.lineText(count).isEmpty(), where);
    for (qint64 pos = 0; pos <= static_cast<qint64>(joined.size()); ++pos) {
        const auto it = std::upper_bound(starts.begin(), starts.end(), pos);
        const qint64 line = it == starts.begin() ? 0 : (it - starts.begin()) - 1;
        FUZZ_CHECK(model.lineOfPosition(pos) == line, where + ", pos " + std::to_string(pos));
    }
    for (int i = 0; i < 8; ++i) {
        const auto n = static_cast<std::uint64_t>(joined.size()) + 1;
        qint64 begin = static_cast<qint64>(random() % n);
        qint64 end = static_cast<qint64>(random() % n);
        if (i == 0) {
            begin = 0;
            end = static_cast<qint64>(joined.size());
        }
        const QString expected =
            end <= begin ? QString()
                         : FromUtf8(std::string_view(joined).substr(begin, end - begin));
        FUZZ_CHECK(model.text(begin, end) == expected,
                   where + ", text from " + std::to_string(begin) + " to " + std::to_string(end));
    }
}

// The wrapping rule written out plainly: rows of at most `wrap` bytes, each ending after the last
// blank (space, tab) that fits, else at a character start found at most three bytes back from
// the limit, else after one character (at most four bytes).
std::vector<qint64> RowEnds(const std::string& joined, qint64 begin, qint64 end, int wrap) {
    std::vector<qint64> ends;
    while (end - begin > wrap) {
        qint64 cut = -1;
        for (qint64 p = begin; p < begin + wrap; ++p) {
            if (joined[p] == ' ' || joined[p] == '\t') {
                cut = p + 1;
            }
        }
        if (cut < 0) {
            cut = begin + wrap;
            for (int back = 0; back < 3 && cut > begin && IsContinuation(joined[cut]); ++back) {
                --cut;
            }
        }
        if (cut == begin) {
            cut = begin + 1;
            for (int more = 0; more < 3 && cut < end && IsContinuation(joined[cut]); ++more) {
                ++cut;
            }
        }
        ends.push_back(cut);
        begin = cut;
    }
    // A character that took the row whole may have ended the line too.
    if (ends.empty() || ends.back() != end) {
        ends.push_back(end);
    }
    return ends;
}

void CheckRows(const TextModel& model, const std::string& joined, const std::vector<qint64>& starts,
               int wrap, std::minstd_rand& random, const std::string& where) {
    TextRowLayout layout(model);
    layout.layOut(wrap);
    const auto count = static_cast<qint64>(starts.size());
    auto lineEnd = [&](qint64 line) {
        return line + 1 < count ? starts[line + 1] - 1 : static_cast<qint64>(joined.size());
    };
    auto rowsOf = [&](qint64 line) {
        return static_cast<qint64>(RowEnds(joined, starts[line], lineEnd(line), wrap).size());
    };
    qint64 rows = 0;
    for (qint64 line = 0; line < count; ++line) {
        rows += rowsOf(line);
    }
    FUZZ_CHECK(layout.rowCount() == rows, where);

    // Every row, in order: its line and place, and spans that tile each line from start to end,
    // cut where the rule says.
    qint64 row = 0;
    for (qint64 line = 0; line < count; ++line) {
        const std::vector<qint64> ends = RowEnds(joined, starts[line], lineEnd(line), wrap);
        const auto lineRows = static_cast<qint64>(ends.size());
        FUZZ_CHECK(layout.firstRowOfLine(line) == row, where + ", line " + std::to_string(line));
        qint64 previousEnd = starts[line];
        for (qint64 sub = 0; sub < lineRows; ++sub, ++row) {
            const TextRowLayout::Row r = layout.row(row);
            FUZZ_CHECK(r.line == line && r.sub == sub, where + ", row " + std::to_string(row));
            const TextRowLayout::Span span = layout.span(row);
            FUZZ_CHECK(span.begin == previousEnd && span.begin <= span.end,
                       where + ", row " + std::to_string(row));
            FUZZ_CHECK(span.end == ends[static_cast<std::size_t>(sub)],
                       where + ", row " + std::to_string(row));
            previousEnd = span.end;

            // Where a point lands: inside the row, on a character's start, as near as any.
            const qreal x = static_cast<qreal>(random() % 200) - 10;
            const qint64 at = layout.positionAt(row, x, Width);
            FUZZ_CHECK(at >= span.begin && at <= span.end, where);
            // The row's own ends count as boundaries, even inside a run of stray bytes.
            auto isBoundary = [&](qint64 p) {
                return p == span.begin || p == span.end || !IsContinuation(joined[p]);
            };
            qreal best = 1e300;
            for (qint64 p = span.begin; p <= span.end; ++p) {
                if (isBoundary(p)) {
                    best = std::min(best,
                                    std::abs(Width(layout.displayText(line, span.begin, p)) - x));
                }
            }
            FUZZ_CHECK(isBoundary(at), where);
            FUZZ_CHECK(std::abs(Width(layout.displayText(line, span.begin, at)) - x) == best,
                       where + ", row " + std::to_string(row) + ", x " + std::to_string(x));

            const QString shown = layout.displayText(line, span.begin, span.end);
            FUZZ_CHECK(
                std::none_of(shown.begin(), shown.end(),
                             [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }),
                where);
        }
        FUZZ_CHECK(previousEnd == lineEnd(line), where + ", line " + std::to_string(line));
    }
    FUZZ_CHECK(layout.positionAt(-1, 0, Width) == 0, where);
    FUZZ_CHECK(layout.positionAt(rows, 0, Width) == model.textEnd(), where);

    // The row of each position: the one whose span holds it, the end of a line in its last row.
    // Spans can only be told apart when a row holds more than a character's continuation.
    if (wrap < 4 || rows == 0) {
        return;
    }
    for (qint64 pos = 0; pos <= static_cast<qint64>(joined.size()); ++pos) {
        const qint64 r = layout.rowOfPosition(pos);
        const TextRowLayout::Span span = layout.span(r);
        const qint64 line = layout.row(r).line;
        const bool lastOfLine = r + 1 == layout.rowCount() || layout.row(r + 1).line != line;
        FUZZ_CHECK(span.begin <= pos && (pos < span.end || (lastOfLine && pos == span.end)),
                   where + ", pos " + std::to_string(pos));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 2048) {
        return 0;  // every position and row is checked: keep each run short
    }
    const std::string_view text = tavrel::fuzz::AsText(data, size);
    auto random = tavrel::fuzz::GeneratorFor(text);
    const std::string joined = tavrel::fuzz::JoinedLines(text);
    const std::vector<qint64> starts = tavrel::fuzz::LineStarts(text);
    const std::string where = Printable(text);

    // Both ways the model is given a text: whole, or as the data file's reader leaves it.
    TextModel whole;
    whole.setUtf8(QByteArray(text.data(), static_cast<qsizetype>(size)));
    CheckModel(whole, joined, starts, random, where);

    TextModel fed;
    QByteArray body(static_cast<qsizetype>(size), Qt::Uninitialized);
    tavrel::LineFlattener flattener;
    char* end = body.data();
    for (const std::string_view piece :
         tavrel::fuzz::Pieces(text, tavrel::fuzz::RandomCuts(size, random))) {
        end = flattener.feed(piece, end);
    }
    body.truncate(end - body.constData());
    fed.setLines(body, flattener.finish());
    CheckModel(fed, joined, starts, random, where + " in pieces");

    for (const int wrap : {1 + static_cast<int>(random() % 5), TextRowLayout::kMinWrapBytes,
                           TextRowLayout::kMinWrapBytes + static_cast<int>(random() % 48)}) {
        CheckRows(whole, joined, starts, wrap, random, where + ", wrap " + std::to_string(wrap));
    }
    return 0;
}
