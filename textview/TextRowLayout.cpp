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

qint64 TextRowLayout::rowEnd(qint64 line, qint64 begin, qint64 end) const {
    if (end - begin <= wrapBytes_) {
        return end;
    }
    const qint64 limit = begin + wrapBytes_;
    const char* bytes = model_.bytesAt(line, begin);
    // After the last blank that fits: it stays at the end of its row.
    for (qint64 p = limit - 1; p >= begin; --p) {
        if (bytes[p - begin] == ' ' || bytes[p - begin] == '\t') {
            return p + 1;
        }
    }
    const qint64 cut = model_.charBoundaryAtOrBefore(line, limit, begin);
    if (cut > begin) {
        return cut;
    }
    // One character wider than the row: the row holds it whole (at most four bytes, as a
    // character's; stray continuation bytes beyond go on the next rows).
    qint64 next = begin + 1;
    for (int i = 0; i < 3 && next < end && isContinuationByte(bytes[next - begin]); ++i) {
        ++next;
    }
    return next;
}

void TextRowLayout::layOut(int wrapBytes) {
    wrapBytes_ = std::max(1, wrapBytes);
    wrapped_.clear();
    rowStarts_.clear();
    extraRows_ = 0;
    auto addIfWrapped = [this](qint64 line, qint64 start, qint64 end) {
        if (end - start <= wrapBytes_) {
            return;
        }
        const std::size_t first = rowStarts_.size();
        qint64 rows = 1;
        for (qint64 at = rowEnd(line, start, end); at < end; at = rowEnd(line, at, end)) {
            rowStarts_.push_back(at);
            ++rows;
        }
        wrapped_.push_back({line, line + extraRows_, rows, first});
        extraRows_ += rows - 1;
    };
    // The distance to the next start includes the break, so it only rules lines out cheaply.
    model_.lineIndex().forEachLongLine(wrapBytes_, [&](qint64 line, qint64 start, qint64 next) {
        addIfWrapped(line, start, next - 1);
    });
    if (const qint64 last = model_.lineCount() - 1; last >= 0) {
        addIfWrapped(last, model_.lineStart(last), model_.lineEnd(last));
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

const TextRowLayout::WrappedLine* TextRowLayout::wrappedLine(qint64 line) const {
    const auto it = std::lower_bound(wrapped_.begin(), wrapped_.end(), line,
                                     [](const WrappedLine& w, qint64 l) { return w.line < l; });
    return it != wrapped_.end() && it->line == line ? &*it : nullptr;
}

qint64 TextRowLayout::rowStart(const WrappedLine& w, qint64 sub) const {
    return sub == 0 ? model_.lineStart(w.line)
                    : rowStarts_[w.starts + static_cast<std::size_t>(sub - 1)];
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
    const WrappedLine* w = wrappedLine(row.line);
    if (w == nullptr) {
        return {model_.lineStart(row.line), model_.lineEnd(row.line)};
    }
    return {rowStart(*w, row.sub),
            row.sub + 1 >= w->rows ? model_.lineEnd(row.line) : rowStart(*w, row.sub + 1)};
}

qint64 TextRowLayout::rowOfPosition(qint64 pos) const {
    if (model_.lineCount() == 0) {
        return 0;
    }
    const qint64 line = model_.lineOfPosition(pos);
    const WrappedLine* w = wrappedLine(line);
    if (w == nullptr) {
        return firstRowOfLine(line);
    }
    // The rows after the first that start at or before pos: the end of a row is the next's start.
    const auto begin = rowStarts_.begin() + static_cast<std::ptrdiff_t>(w->starts);
    const auto end = begin + static_cast<std::ptrdiff_t>(w->rows - 1);
    return w->firstRow + (std::upper_bound(begin, end, pos) - begin);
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
