/*
 * Maps between a text's lines and the rows they are drawn in. layOut() records the lines that need
 * more than one row, in ascending order; the row lookups binary-search that record and count one
 * row for each line in between. span() and rowOfPosition() must cut rows by the same rule, or a
 * position would land in a row that does not show it. positionAt() builds on row() and span() to
 * turn a horizontal distance into a text position.
 */
#include "TextRowLayout.h"

#include <algorithm>

namespace {

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

int TextRowLayout::wrapBytesFor(qreal usableWidth, qreal charWidth) {
    return std::max(kMinWrapBytes, static_cast<int>(usableWidth / std::max<qreal>(1, charWidth)));
}

// The rounded-up division alone would give an empty line no row, so lines that fit return 1 first.
// At 100 bytes per row, 250 bytes take (250 + 99) / 100 = 3 rows.
qint64 TextRowLayout::rowsOfLine(qint64 length) const {
    return length <= wrapBytes_ ? 1 : (length + wrapBytes_ - 1) / wrapBytes_;
}

void TextRowLayout::layOut(int wrapBytes) {
    wrapBytes_ = std::max(1, wrapBytes);
    wrapped_.clear();
    extraRows_ = 0;
    auto addIfWrapped = [this](qint64 line, qint64 length) {
        const qint64 rows = rowsOfLine(length);
        if (rows > 1) {
            wrapped_.push_back({line, line + extraRows_, rows});
            extraRows_ += rows - 1;
        }
    };
    // The distance to the next start includes the break, so it only rules lines out cheaply.
    model_.lineIndex().forEachLongLine(wrapBytes_, [&](qint64 line, qint64 start, qint64 next) {
        addIfWrapped(line, next - 1 - start);
    });
    if (const qint64 last = model_.lineCount() - 1; last >= 0) {
        addIfWrapped(last, model_.lineEnd(last) - model_.lineStart(last));
    }
}

TextRowLayout::Row TextRowLayout::row(qint64 row) const {
    // The last wrapped line starting at or above `row`.
    const auto it = std::upper_bound(wrapped_.begin(), wrapped_.end(), row,
                                     [](qint64 r, const WrappedLine& w) { return r < w.firstRow; });
    if (it == wrapped_.begin()) {
        return {row, 0};
    }
    const WrappedLine& w = *(it - 1);
    if (row < w.firstRow + w.rows) {
        return {w.line, row - w.firstRow};
    }
    return {w.line + 1 + (row - w.firstRow - w.rows), 0};
}

qint64 TextRowLayout::firstRowOfLine(qint64 line) const {
    const auto it = std::upper_bound(wrapped_.begin(), wrapped_.end(), line,
                                     [](qint64 l, const WrappedLine& w) { return l < w.line; });
    if (it == wrapped_.begin()) {
        return line;
    }
    const WrappedLine& w = *(it - 1);
    return w.line == line ? w.firstRow : w.firstRow + w.rows + (line - w.line - 1);
}

TextRowLayout::Span TextRowLayout::span(Row row) const {
    const qint64 start = model_.lineStart(row.line);
    const qint64 stop = model_.lineEnd(row.line);
    const qint64 rows = rowsOfLine(stop - start);
    auto cut = [&](qint64 sub) {
        return model_.charBoundaryAtOrBefore(row.line, start + sub * wrapBytes_, start);
    };
    // Neighbouring rows share a cut, so no byte is lost or shown twice. The last row stops at the
    // line's end: for 250 bytes at 100 per row, a third cut would fall at 300, outside the line.
    return {row.sub == 0 ? start : cut(row.sub), row.sub + 1 >= rows ? stop : cut(row.sub + 1)};
}

qint64 TextRowLayout::rowOfPosition(qint64 pos) const {
    if (model_.lineCount() == 0) {
        return 0;
    }
    const qint64 line = model_.lineOfPosition(pos);
    const qint64 start = model_.lineStart(line);
    const qint64 rows = rowsOfLine(model_.lineEnd(line) - start);
    // Rows are cut up to three bytes early, at the start of the character there.
    auto rowStart = [&](qint64 sub) {
        return model_.charBoundaryAtOrBefore(line, start + sub * wrapBytes_, start);
    };
    // The division is a first guess, capped so that the line's end stays in the last row. At 100
    // bytes per row, a four-byte character starting at byte 98 makes row 1 start there, so
    // position 98 is guessed as row 0 and moved to row 1.
    qint64 sub = std::min((pos - start) / wrapBytes_, rows - 1);
    if (sub + 1 < rows && pos >= rowStart(sub + 1)) {
        ++sub;
    } else if (sub > 0 && pos < rowStart(sub)) {
        --sub;
    }
    return firstRowOfLine(line) + sub;
}

qint64 TextRowLayout::positionAt(qint64 row, qreal x, const Measure& width) const {
    if (row < 0 || rowCount() == 0) {
        return 0;
    }
    if (row >= rowCount()) {
        return model_.textEnd();
    }
    const Row ref = this->row(row);
    // Not a structured binding: clang before 16 cannot capture one in a lambda.
    const Span rowSpan = span(ref);
    const qint64 begin = rowSpan.begin;
    const qint64 end = rowSpan.end;
    auto widthTo = [&](qint64 pos) { return width(displayText(ref.line, begin, pos)); };

    // Character boundaries of the row; widths of the prefixes grow with them.
    std::vector<qint64> bounds;
    const char* data = model_.bytesAt(ref.line, begin);
    for (qint64 p = begin; p < end; ++p) {
        // The row's start counts even where it cuts a run of stray continuation bytes.
        if (p == begin || !isContinuationByte(data[p - begin])) {
            bounds.push_back(p);
        }
    }
    bounds.push_back(end);
    // The first boundary at or right of x, then whichever of it and the one before is nearer.
    const auto at = std::partition_point(bounds.begin(), bounds.end(),
                                         [&](qint64 pos) { return widthTo(pos) < x; });
    if (at == bounds.end()) {
        return end;
    }
    if (at == bounds.begin()) {
        return begin;
    }
    const qreal right = widthTo(*at);
    const qreal left = widthTo(at[-1]);
    // At equal distance the left boundary wins: between boundaries at 40 and 48, x = 45 picks the
    // right one and x = 44 the left.
    return right - x < x - left ? *at : at[-1];
}

QString TextRowLayout::displayText(qint64 line, qint64 begin, qint64 end) const {
    QString text = QString::fromUtf8(QByteArrayView(model_.bytesAt(line, begin), end - begin));
    const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7F;
    });
    if (plain) {
        return text;
    }
    QString shown;
    shown.reserve(text.size() + kTabWidth);
    for (QChar c : std::as_const(text)) {
        if (c == QLatin1Char('\t')) {
            // Tab stops are counted from `begin`, so they match the drawn row only when `begin` is
            // the row's start. "ab" and a tab add 8 - 2 = 6 spaces.
            shown.append(QString(kTabWidth - shown.size() % kTabWidth, QLatin1Char(' ')));
        } else if (c.unicode() < 0x20) {
            shown.append(QChar(0x2400 + c.unicode()));
        } else if (c.unicode() == 0x7F) {
            shown.append(QChar(0x2421));
        } else {
            shown.append(c);
        }
    }
    return shown;
}
