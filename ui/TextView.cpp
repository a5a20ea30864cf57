#include "TextView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int kMargin = 4;
// Below this a row would hold too few characters to be readable; wider text scrolls sideways.
constexpr int kMinWrapBytes = 16;
constexpr int kTabWidth = 8;

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Offset of the first `c` in [from, size), or size when there is none.
qint64 findByte(const char* data, qint64 from, qint64 size, char c) {
    if (from >= size) {
        return size;
    }
    const void* hit = std::memchr(data + from, c, static_cast<size_t>(size - from));
    return hit ? static_cast<const char*>(hit) - data : size;
}

}  // namespace

TextView::TextView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    updateMetrics();
    rewrap(true);
}

void TextView::setUtf8(QByteArray bytes) {
    bytes_ = std::move(bytes);
    flat_ = false;
    buildLineIndex();
    showNewText();
}

void TextView::setLines(QByteArray bytesWithoutBreaks, tavrel::LineIndex lines) {
    bytes_ = std::move(bytesWithoutBreaks);
    flat_ = true;
    lines_ = std::move(lines);
    showNewText();
}

void TextView::showNewText() {
    // Positions in the old text may lie outside the new one, so selection and top row are reset
    // before the re-layout. The rewrap is forced because with an unchanged wrap width it would
    // return early and keep the old rows.
    anchor_ = cursor_ = 0;
    topRow_ = 0;
    horizontalScrollBar()->setValue(0);
    rewrap(true);
    viewport()->update();
}

QString TextView::toPlainText() const {
    return decodeNormalized(0, textEnd());
}

QString TextView::lineText(qint64 line) const {
    if (line < 0 || line >= lineCount()) {
        return {};
    }
    const qint64 begin = lineStart(line);
    return QString::fromUtf8(QByteArrayView(bytesAt(line, begin), lineEnd(line) - begin));
}

void TextView::scrollToRow(qint64 row) {
    topRow_ = std::clamp<qint64>(row, 0, maxTopRow());
    syncVerticalBar();
    viewport()->update();
}

QString TextView::selectedText() const {
    return decodeNormalized(std::min(anchor_, cursor_), std::max(anchor_, cursor_));
}

void TextView::selectAll() {
    anchor_ = 0;
    cursor_ = textEnd();
    viewport()->update();
}

void TextView::clearSelection() {
    anchor_ = cursor_;
    viewport()->update();
}

void TextView::copy() {
    if (hasSelection()) {
        QGuiApplication::clipboard()->setText(selectedText());
    }
}

// ---- text model ----

void TextView::buildLineIndex() {
    tavrel::LineIndexBuilder starts;
    const char* data = bytes_.constData();
    const qint64 size = bytes_.size();
    if (size > 0) {
        starts.append(0);
    }
    // Both searches only move forward, so text with only CR breaks (or none) stays linear.
    qint64 nextLf = -1;
    qint64 nextCr = -1;
    qint64 pos = 0;
    while (size > 0) {
        if (nextLf < pos) {
            nextLf = findByte(data, pos, size, '\n');
        }
        if (nextCr < pos) {
            nextCr = findByte(data, pos, size, '\r');
        }
        const qint64 brk = std::min(nextLf, nextCr);
        if (brk >= size) {
            break;
        }
        qint64 next = brk + 1;
        if (brk == nextCr && next < size && data[next] == '\n') {
            ++next;
        }
        if (next >= size) {
            break;  // a final break does not open another line
        }
        starts.append(next);
        pos = next;
    }
    lines_ = starts.finish();
}

qint64 TextView::lineEnd(qint64 line) const {
    const qint64 begin = lineStart(line);
    if (line + 1 < lineCount()) {
        return lineEndBefore(begin, lineStart(line + 1));
    }
    // The last line has no break to leave out, unless a final one.
    return flat_ ? bytes_.size() + line : lineEndBefore(begin, bytes_.size());
}

qint64 TextView::lineEndBefore(qint64 start, qint64 next) const {
    if (flat_) {
        return next - 1;
    }
    qint64 end = next;
    const char* data = bytes_.constData();
    if (end > start && data[end - 1] == '\n') {
        --end;
    }
    if (end > start && data[end - 1] == '\r') {
        --end;
    }
    return end;
}

qint64 TextView::textEnd() const {
    return lineCount() == 0 ? 0 : lineEnd(lineCount() - 1);
}

qint64 TextView::lineOfPosition(qint64 pos) const {
    return lines_.lineAt(pos);
}

QString TextView::decodeNormalized(qint64 begin, qint64 end) const {
    if (end <= begin) {
        return {};
    }
    if (flat_) {
        // The lines' own bytes, each break given back as one LF.
        QByteArray joined;
        joined.reserve(end - begin);
        auto add = [&](qint64 line, qint64 start, qint64 stop) {
            const qint64 from = std::max(begin, start);
            const qint64 to = std::min(end, stop);
            if (to > from) {
                joined.append(bytesAt(line, from), to - from);
            }
            if (end > stop) {
                joined.append('\n');
            }
        };
        qint64 previous = -1;
        qint64 previousStart = 0;
        bool done = false;
        lines_.forEachLine(lineOfPosition(begin), [&](qint64 line, qint64 start) {
            if (previous >= 0) {
                add(previous, previousStart, start - 1);
            }
            if (start >= end) {
                done = true;
                return false;
            }
            previous = line;
            previousStart = start;
            return true;
        });
        if (!done && previous >= 0) {
            add(previous, previousStart, lineEnd(previous));
        }
        return QString::fromUtf8(joined);
    }
    const QByteArrayView view(bytes_.constData() + begin, end - begin);
    QString text = QString::fromUtf8(view);
    if (view.contains('\r')) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return text;
}

// ---- wrapping ----

int TextView::wrapBytesForViewport() const {
    const qreal usable = viewport()->width() - 2 * kMargin;
    return std::max(kMinWrapBytes, static_cast<int>(usable / charWidth_));
}

qint64 TextView::rowsOfLine(qint64 length) const {
    return length <= wrapBytes_ ? 1 : (length + wrapBytes_ - 1) / wrapBytes_;
}

void TextView::rewrap(bool force) {
    const int wrap = wrapBytesForViewport();
    if (!force && wrap == wrapBytes_) {
        return;
    }
    // Keep the same text at the top of the view across the re-layout.
    const qint64 count = lineCount();
    qint64 topPos = 0;
    if (!force && topRow_ > 0 && topRow_ < displayRowCount()) {
        qint64 end = 0;
        rowRange(rowRef(topRow_), &topPos, &end);
    }
    wrapBytes_ = wrap;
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
    lines_.forEachLongLine(wrap, [&](qint64 line, qint64 start, qint64 next) {
        addIfWrapped(line, lineEndBefore(start, next) - start);
    });
    if (count > 0) {
        addIfWrapped(count - 1, lineEnd(count - 1) - lineStart(count - 1));
    }
    widestRow_ = 0;
    topRow_ = force ? std::min(topRow_, maxTopRow()) : rowOfPosition(topPos);
    updateScrollBars();
}

TextView::RowRef TextView::rowRef(qint64 row) const {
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

qint64 TextView::firstRowOfLine(qint64 line) const {
    const auto it = std::upper_bound(wrapped_.begin(), wrapped_.end(), line,
                                     [](qint64 l, const WrappedLine& w) { return l < w.line; });
    if (it == wrapped_.begin()) {
        return line;
    }
    const WrappedLine& w = *(it - 1);
    return w.line == line ? w.firstRow : w.firstRow + w.rows + (line - w.line - 1);
}

qint64 TextView::charBoundaryAtOrBefore(qint64 line, qint64 pos, qint64 floor) const {
    // A UTF-8 sequence has at most three continuation bytes; past that the bytes are invalid
    // anyway.
    const qint64 limit = flat_ ? bytes_.size() + line : bytes_.size();
    for (int i = 0; i < 3 && pos > floor && pos < limit && isContinuationByte(*bytesAt(line, pos));
         ++i) {
        --pos;
    }
    return pos;
}

void TextView::rowRange(RowRef ref, qint64* begin, qint64* end) const {
    const qint64 start = lineStart(ref.line);
    const qint64 stop = lineEnd(ref.line);
    const qint64 rows = rowsOfLine(stop - start);
    *begin = ref.sub == 0 ? start
                          : charBoundaryAtOrBefore(ref.line, start + ref.sub * wrapBytes_, start);
    *end = ref.sub + 1 >= rows
               ? stop
               : charBoundaryAtOrBefore(ref.line, start + (ref.sub + 1) * wrapBytes_, start);
}

qint64 TextView::rowOfPosition(qint64 pos) const {
    if (lineCount() == 0) {
        return 0;
    }
    const qint64 line = lineOfPosition(pos);
    const qint64 start = lineStart(line);
    const qint64 rows = rowsOfLine(lineEnd(line) - start);
    qint64 sub = std::min((pos - start) / wrapBytes_, rows - 1);
    if (sub > 0 && pos < charBoundaryAtOrBefore(line, start + sub * wrapBytes_, start)) {
        --sub;
    }
    return firstRowOfLine(line) + sub;
}

// ---- display ----

QString TextView::displayText(qint64 line, qint64 begin, qint64 end) const {
    QString text = QString::fromUtf8(QByteArrayView(bytesAt(line, begin), end - begin));
    const bool plain = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7F;
    });
    if (plain) {
        return text;
    }
    // Tabs go to the next stop; other control characters (NUL...) get their visible symbol.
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

qreal TextView::prefixWidth(qint64 line, qint64 rowBegin, qint64 pos) const {
    return QFontMetricsF(font()).horizontalAdvance(displayText(line, rowBegin, pos));
}

void TextView::updateMetrics() {
    const QFontMetricsF fm(font());
    // Rounded up so that rows keep their full line spacing, and at least 1 because other methods
    // divide by it.
    rowHeight_ = std::max(1, static_cast<int>(std::ceil(fm.lineSpacing())));
    ascent_ = static_cast<int>(std::round(fm.ascent()));
    charWidth_ = std::max<qreal>(1, fm.averageCharWidth());
}

int TextView::visibleRows() const {
    return std::max(1, viewport()->height() / rowHeight_);
}

// Only whole rows count as visible: 205 pixels at 20 per row make 10, so a text of 50 rows stops
// at top row 40 with its last row in full view.
qint64 TextView::maxTopRow() const {
    return std::max<qint64>(0, displayRowCount() - visibleRows());
}

void TextView::updateScrollBars() {
    const qint64 maxTop = maxTopRow();
    // A smaller range can make the bar change its value, which reaches scrollContentsBy(); without
    // the flag topRow_ would be overwritten there.
    syncingBar_ = true;
    QScrollBar* vbar = verticalScrollBar();
    vbar->setRange(0, static_cast<int>(std::min<qint64>(maxTop, INT_MAX)));
    vbar->setPageStep(visibleRows());
    vbar->setSingleStep(1);
    syncingBar_ = false;
    topRow_ = std::min(topRow_, maxTop);
    syncVerticalBar();

    QScrollBar* hbar = horizontalScrollBar();
    // widestRow_ covers only rows painted since the last layout, so the range grows as wider ones
    // come into view.
    const int contentWidth = static_cast<int>(std::ceil(widestRow_)) + 2 * kMargin;
    hbar->setRange(0, std::max(0, contentWidth - viewport()->width()));
    hbar->setPageStep(viewport()->width());
    hbar->setSingleStep(std::max(1, static_cast<int>(charWidth_)));
}

void TextView::syncVerticalBar() {
    // Beyond INT_MAX rows the bar's positions are spread evenly over the rows.
    const qint64 maxTop = maxTopRow();
    const int value =
        maxTop <= INT_MAX
            ? static_cast<int>(topRow_)
            : static_cast<int>(std::llround(double(topRow_) * INT_MAX / double(maxTop)));
    // The trip through the bar can lose the exact row. With maxTop at twice INT_MAX, row 1 gives
    // 0.5, rounded to 1, which scrollContentsBy() would turn into row 2.
    syncingBar_ = true;
    verticalScrollBar()->setValue(value);
    syncingBar_ = false;
}

void TextView::scheduleHorizontalRange() {
    // Changing a bar's range re-lays out the viewport, which must not happen while painting it.
    if (horizontalRangePending_) {
        return;
    }
    horizontalRangePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first, so that a later paint can queue another update. With `this` as the
            // context, Qt drops the call if the view is destroyed before it runs.
            horizontalRangePending_ = false;
            updateScrollBars();
        },
        Qt::QueuedConnection);
}

// The new top row comes from the bar's value, not from dy, and the whole viewport is repainted
// instead of being shifted.
void TextView::scrollContentsBy(int /*dx*/, int dy) {
    if (dy != 0 && !syncingBar_) {
        const qint64 maxTop = maxTopRow();
        const int value = verticalScrollBar()->value();
        topRow_ = maxTop <= INT_MAX
                      ? value
                      : std::llround(double(value) * double(maxTop) / double(INT_MAX));
    }
    viewport()->update();
}

void TextView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QPalette& pal = palette();
    painter.fillRect(event->rect(), pal.base());
    painter.setFont(font());
    const QFontMetricsF fm(font());

    const qint64 total = displayRowCount();
    const qint64 selBegin = std::min(anchor_, cursor_);
    const qint64 selEnd = std::max(anchor_, cursor_);
    const qreal x0 = kMargin - horizontalScrollBar()->value();
    const int firstVisible = std::max(0, event->rect().top() / rowHeight_);
    const int lastVisible = event->rect().bottom() / rowHeight_;
    qreal widest = widestRow_;

    for (int i = firstVisible; i <= lastVisible && topRow_ + i < total; ++i) {
        const RowRef ref = rowRef(topRow_ + i);
        qint64 begin = 0;
        qint64 end = 0;
        rowRange(ref, &begin, &end);
        const QString text = displayText(ref.line, begin, end);
        const qreal top = qreal(i) * rowHeight_;
        const QPointF baseline(x0, top + ascent_);
        const qreal width = fm.horizontalAdvance(text);
        widest = std::max(widest, width);

        painter.setPen(pal.text().color());
        painter.drawText(baseline, text);

        // The selected part is drawn again over the highlight, clipped to it.
        const qint64 a = std::max(selBegin, begin);
        const qint64 b = std::min(selEnd, end);
        const bool breakSelected =
            end == lineEnd(ref.line) && selBegin <= end && selEnd > end;  // shown as one cell
        if (a < b || breakSelected) {
            const qreal left = a < b ? prefixWidth(ref.line, begin, a) : width;
            qreal right = a < b ? (b == end ? width : prefixWidth(ref.line, begin, b)) : width;
            if (breakSelected) {
                right += charWidth_;
            }
            const QRectF band(x0 + left, top, right - left, rowHeight_);
            painter.save();
            painter.setClipRect(band);
            painter.fillRect(band, pal.highlight());
            painter.setPen(pal.highlightedText().color());
            painter.drawText(baseline, text);
            painter.restore();
        }
    }
    if (widest > widestRow_) {
        widestRow_ = widest;
        scheduleHorizontalRange();
    }
}

qint64 TextView::positionAt(const QPoint& viewportPos) const {
    const qint64 total = displayRowCount();
    if (total == 0) {
        return 0;
    }
    const int y = viewportPos.y();
    const qint64 row = topRow_ + (y >= 0 ? y / rowHeight_ : -1 - (-1 - y) / rowHeight_);
    if (row < 0) {
        return 0;
    }
    if (row >= total) {
        return textEnd();
    }
    qint64 begin = 0;
    qint64 end = 0;
    const RowRef ref = rowRef(row);
    rowRange(ref, &begin, &end);

    // Character boundaries of the row; widths of the prefixes grow with them.
    std::vector<qint64> bounds;
    const char* data = bytesAt(ref.line, begin);
    for (qint64 p = begin; p < end; ++p) {
        if (!isContinuationByte(data[p - begin])) {
            bounds.push_back(p);
        }
    }
    bounds.push_back(end);
    const qreal x = viewportPos.x() + horizontalScrollBar()->value() - kMargin;
    size_t lo = 0;
    size_t hi = bounds.size();
    while (lo < hi) {  // first boundary at or right of x
        const size_t mid = (lo + hi) / 2;
        if (prefixWidth(ref.line, begin, bounds[mid]) < x) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo == bounds.size()) {
        return end;
    }
    if (lo == 0) {
        return begin;
    }
    const qreal right = prefixWidth(ref.line, begin, bounds[lo]);
    const qreal left = prefixWidth(ref.line, begin, bounds[lo - 1]);
    return right - x < x - left ? bounds[lo] : bounds[lo - 1];
}

// ---- events ----

void TextView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    rewrap(false);
    // rewrap() returns early while the wrap width stays the same, but the page steps and ranges
    // still depend on the new size.
    updateScrollBars();
}

void TextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The metrics come first, since rewrap() derives the wrap width from charWidth_. It is
        // forced because the row height and the widest row can change even when the wrap width
        // does not.
        updateMetrics();
        rewrap(true);
        viewport()->update();
    }
}

void TextView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    QScrollBar* hbar = horizontalScrollBar();
    switch (event->key()) {
        case Qt::Key_Up:
            scrollToRow(topRow_ - 1);
            break;
        case Qt::Key_Down:
            scrollToRow(topRow_ + 1);
            break;
        case Qt::Key_PageUp:
            scrollToRow(topRow_ - visibleRows());
            break;
        case Qt::Key_PageDown:
            scrollToRow(topRow_ + visibleRows());
            break;
        case Qt::Key_Home:
            if (ctrl) {
                scrollToRow(0);
            }
            hbar->setValue(hbar->minimum());
            break;
        case Qt::Key_End:
            if (ctrl) {
                scrollToRow(maxTopRow());
            } else {
                hbar->setValue(hbar->maximum());
            }
            break;
        case Qt::Key_Left:
            hbar->triggerAction(QAbstractSlider::SliderSingleStepSub);
            break;
        case Qt::Key_Right:
            hbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
            break;
        default:
            QAbstractScrollArea::keyPressEvent(event);
            return;
    }
    event->accept();
}

void TextView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    cursor_ = positionAt(event->position().toPoint());
    // With Shift the old anchor stays and the selection stretches to the click; a plain click
    // makes both ends equal, which clears it.
    if (!(event->modifiers() & Qt::ShiftModifier)) {
        anchor_ = cursor_;
    }
    viewport()->update();
}

void TextView::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint pos = event->position().toPoint();
    // Dragging past an edge keeps the view following the selection.
    if (pos.y() < 0) {
        scrollToRow(topRow_ - 1);
    } else if (pos.y() >= viewport()->height()) {
        scrollToRow(topRow_ + 1);
    }
    // Taken after the scroll, because positionAt() counts rows from topRow_. Each move event past
    // an edge scrolls by one row.
    cursor_ = positionAt(pos);
    viewport()->update();
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
    // The selection was settled by press and move; only claim the event.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void TextView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), this, &TextView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    QAction* allAction = menu.addAction(tr("Select &All"), this, &TextView::selectAll);
    allAction->setShortcut(QKeySequence::SelectAll);
    allAction->setEnabled(lineCount() > 0);
    // exec() returns only once the menu has closed, so the menu can live on the stack.
    menu.exec(event->globalPos());
}
