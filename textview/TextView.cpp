/*
 * Shows a text in a scrolling viewport and lets the user select and copy parts of it. The model
 * holds the bytes, the layout cuts them into rows, and topRow_ says which row is drawn first; the
 * vertical bar follows it, or sets it when the user moves the bar. The selection runs between
 * anchor_ and cursor_, which are text positions and not rows, so it survives a new layout. A
 * change of text, font or width goes through rewrap, which lays out the rows before the bars are
 * set. The widest row is learned only by painting, so the horizontal range grows as rows come into
 * view.
 */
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

namespace {

// Blank pixels on each side of the text; the wrap width, the drawing and the mouse mapping must
// all count them alike.
constexpr int kMargin = 4;

}  // namespace

TextView::TextView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The metrics come first, because rewrap divides the width by charWidth_.
    updateMetrics();
    rewrap(true);
}

void TextView::setLines(QByteArray bytesWithoutBreaks, tavrel::LineIndex lines) {
    model_.setLines(std::move(bytesWithoutBreaks), std::move(lines));
    showNewText();
}

void TextView::setUtf8(QByteArray bytes) {
    model_.setUtf8(std::move(bytes));
    showNewText();
}

// The old positions may lie beyond the end of the new text, so they are reset before anything is
// laid out or painted.
void TextView::showNewText() {
    anchor_ = cursor_ = 0;
    topRow_ = 0;
    horizontalScrollBar()->setValue(0);
    rewrap(true);
    viewport()->update();
}

// Any row may be passed: the key and mouse handlers ask for one above the first or below the last
// and rely on the clamp.
void TextView::scrollToRow(qint64 row) {
    topRow_ = std::clamp<qint64>(row, 0, maxTopRow());
    syncVerticalBar();
    viewport()->update();
}

QString TextView::selectedText() const {
    // A selection made backwards has its cursor before its anchor, so the two are put in order
    // here.
    return model_.text(std::min(anchor_, cursor_), std::max(anchor_, cursor_));
}

void TextView::selectAll() {
    anchor_ = 0;
    cursor_ = model_.textEnd();
    viewport()->update();
}

void TextView::clearSelection() {
    anchor_ = cursor_;
    viewport()->update();
}

void TextView::copy() {
    // With nothing selected the clipboard keeps what it had.
    if (hasSelection()) {
        QGuiApplication::clipboard()->setText(selectedText());
    }
}

// Callers pass force when the text or the font has changed, as the rows are then stale even if the
// wrap width comes out the same. A viewport 800 wide with characters 8 wide gives (800 - 8) / 8 =
// 99 bytes per row.
void TextView::rewrap(bool force) {
    const int wrap = TextRowLayout::wrapBytesFor(viewport()->width() - 2 * kMargin, charWidth_);
    if (!force && wrap == layout_.wrapBytes()) {
        return;
    }
    // Keep the same text at the top of the view across the re-layout.
    qint64 topPos = 0;
    // This must be read before layOut, which discards the old rows.
    if (!force && topRow_ > 0 && topRow_ < layout_.rowCount()) {
        topPos = layout_.span(topRow_).begin;
    }
    layout_.layOut(wrap);
    // The rows are new, so the old maximum says nothing about them; painting measures them again.
    widestRow_ = 0;
    // A forced layout keeps the row number within the new range, while a change of width finds the
    // row that now holds the remembered position.
    topRow_ = force ? std::min(topRow_, maxTopRow()) : layout_.rowOfPosition(topPos);
    updateScrollBars();
}

qreal TextView::textWidth(const QString& shown) const {
    return QFontMetricsF(font()).horizontalAdvance(shown);
}

// The row height and the character width are used as divisors, so both are kept at 1 or more. The
// height is rounded up so that rows placed at whole pixels do not overlap.
void TextView::updateMetrics() {
    const QFontMetricsF fm(font());
    rowHeight_ = std::max(1, static_cast<int>(std::ceil(fm.lineSpacing())));
    ascent_ = static_cast<int>(std::round(fm.ascent()));
    charWidth_ = std::max<qreal>(1, fm.averageCharWidth());
}

// Counts whole rows only: a height of 100 with rows of 16 gives 6. It is at least 1, so paging
// moves even in a tiny view.
int TextView::visibleRows() const {
    return std::max(1, viewport()->height() / rowHeight_);
}

qint64 TextView::maxTopRow() const {
    return std::max<qint64>(0, displayRowCount() - visibleRows());
}

void TextView::updateScrollBars() {
    const qint64 maxTop = maxTopRow();
    // Setting the range can change the bar's value, which calls scrollContentsBy; the flag keeps
    // that from overwriting topRow_.
    syncingBar_ = true;
    QScrollBar* vbar = verticalScrollBar();
    vbar->setRange(0, static_cast<int>(std::min<qint64>(maxTop, INT_MAX)));
    vbar->setPageStep(visibleRows());
    vbar->setSingleStep(1);
    syncingBar_ = false;
    // The last possible top row may have moved up, so topRow_ is brought within it before the bar
    // is set from it.
    topRow_ = std::min(topRow_, maxTop);
    syncVerticalBar();

    QScrollBar* hbar = horizontalScrollBar();
    const int contentWidth = static_cast<int>(std::ceil(widestRow_)) + 2 * kMargin;
    hbar->setRange(0, std::max(0, contentWidth - viewport()->width()));
    hbar->setPageStep(viewport()->width());
    hbar->setSingleStep(std::max(1, static_cast<int>(charWidth_)));
}

void TextView::syncVerticalBar() {
    // Beyond INT_MAX rows the bar's positions are spread evenly over the rows.
    const qint64 maxTop = maxTopRow();
    // With a largest top row of twice INT_MAX, for example, row INT_MAX puts the bar at half its
    // range.
    const int value =
        maxTop <= INT_MAX
            ? static_cast<int>(topRow_)
            : static_cast<int>(std::llround(double(topRow_) * INT_MAX / double(maxTop)));
    // Without the flag the value would be turned back into a row, and in a scaled bar the rounding
    // could move the view off the row asked for.
    syncingBar_ = true;
    verticalScrollBar()->setValue(value);
    syncingBar_ = false;
}

// However many paints ask before the event loop turns, one update is queued. It is tied to this
// object, so it is dropped if the view is destroyed first.
void TextView::scheduleHorizontalRange() {
    // Changing a bar's range re-lays out the viewport, which must not happen while painting it.
    if (horizontalRangePending_) {
        return;
    }
    horizontalRangePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            horizontalRangePending_ = false;
            updateScrollBars();
        },
        Qt::QueuedConnection);
}

void TextView::scrollContentsBy(int /*dx*/, int dy) {
    // Only a move of the vertical bar by the user changes topRow_, by the inverse of the scaling
    // in syncVerticalBar. A horizontal move needs just the repaint, since painting reads that
    // bar's value directly.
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

    const qint64 total = layout_.rowCount();
    const qint64 selBegin = std::min(anchor_, cursor_);
    const qint64 selEnd = std::max(anchor_, cursor_);
    const qreal x0 = kMargin - horizontalScrollBar()->value();
    // Only rows touching the damaged area are drawn: with rows of 16, an area from y 40 to 99
    // covers rows 2 to 6 of the view.
    const int firstVisible = std::max(0, event->rect().top() / rowHeight_);
    const int lastVisible = event->rect().bottom() / rowHeight_;
    qreal widest = widestRow_;

    for (int i = firstVisible; i <= lastVisible && topRow_ + i < total; ++i) {
        const TextRowLayout::Row ref = layout_.row(topRow_ + i);
        const auto [begin, end] = layout_.span(ref);
        const QString text = layout_.displayText(ref.line, begin, end);
        const qreal top = qreal(i) * rowHeight_;
        const QPointF baseline(x0, top + ascent_);
        const qreal width = fm.horizontalAdvance(text);
        widest = std::max(widest, width);

        painter.setPen(pal.text().color());
        painter.drawText(baseline, text);

        // The selected part is drawn again over the highlight, clipped to it.
        const qint64 a = std::max(selBegin, begin);
        const qint64 b = std::min(selEnd, end);
        // The line break after the row, selected, shows as one cell.
        const bool breakSelected =
            end == model_.lineEnd(ref.line) && selBegin <= end && selEnd > end;
        if (a < b || breakSelected) {
            // begin is a structured binding, so it is copied into the lambda under its own name
            // instead of being captured directly.
            auto widthTo = [&, begin = begin, line = ref.line](qint64 pos) {
                return fm.horizontalAdvance(layout_.displayText(line, begin, pos));
            };
            // When only the break is selected, as on an empty line, the band starts at the end of
            // the text and is one character wide.
            const qreal left = a < b ? widthTo(a) : width;
            qreal right = a < b ? (b == end ? width : widthTo(b)) : width;
            if (breakSelected) {
                right += charWidth_;
            }
            const QRectF band(x0 + left, top, right - left, rowHeight_);
            painter.save();
            // The whole row is drawn again at the same baseline, so the selected glyphs fall
            // exactly on the plain ones even where the band cuts through one.
            painter.setClipRect(band);
            painter.fillRect(band, pal.highlight());
            painter.setPen(pal.highlightedText().color());
            painter.drawText(baseline, text);
            painter.restore();
        }
    }
    // The width only grows between layouts, so repainting the same rows asks for no further
    // update.
    if (widest > widestRow_) {
        widestRow_ = widest;
        scheduleHorizontalRange();
    }
    paintCaret(painter, x0);
}

void TextView::paintCaret(QPainter& painter, qreal x0) {
    if (!hasFocus()) {
        return;
    }
    const qint64 row = model_.lineCount() == 0 ? 0 : layout_.rowOfPosition(cursor_);
    const qint64 shown = row - topRow_;
    // One row beyond the whole ones is let through, as it may be partly visible at the bottom.
    if (shown < 0 || shown > visibleRows()) {
        return;
    }
    // In an empty text the caret stands at the left margin of the first row, without asking the
    // layout for a row that does not exist.
    qreal x = x0;
    if (model_.lineCount() > 0) {
        const TextRowLayout::Row ref = layout_.row(row);
        const qint64 begin = layout_.span(ref).begin;
        x += QFontMetricsF(font()).horizontalAdvance(layout_.displayText(ref.line, begin, cursor_));
    }
    const qreal top = qreal(shown) * rowHeight_;
    painter.fillRect(QRectF(std::floor(x), top, 1, rowHeight_), palette().text());
}

qint64 TextView::positionAt(const QPoint& viewportPos) const {
    const int y = viewportPos.y();
    // Division rounds toward zero, so points above the view are counted separately: with rows of
    // 16, y from -1 to -16 is one row up and -17 is two. The layout accepts rows outside the text.
    const qint64 row = topRow_ + (y >= 0 ? y / rowHeight_ : -1 - (-1 - y) / rowHeight_);
    const qreal x = viewportPos.x() + horizontalScrollBar()->value() - kMargin;
    return layout_.positionAt(row, x, [this](const QString& shown) { return textWidth(shown); });
}

// ---- events ----

void TextView::keepFrameWhole() {
    // At a fractional scale such as 1.25 one pixel is left free to the right of the viewport and
    // below it; at 1 or 2 there is no margin.
    const qreal ratio = devicePixelRatioF();
    const int margin = ratio != std::floor(ratio) ? 1 : 0;
    setViewportMargins(0, 0, margin, margin);
}

void TextView::showEvent(QShowEvent* event) {
    keepFrameWhole();
    QAbstractScrollArea::showEvent(event);
}

void TextView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The caret is drawn only with the focus, so gaining or losing it needs a repaint.
    viewport()->update();
}

void TextView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void TextView::resizeEvent(QResizeEvent* event) {
    keepFrameWhole();
    QAbstractScrollArea::resizeEvent(event);
    rewrap(false);
    // rewrap returns early when the wrap width is unchanged, but the height may still have
    // changed, and with it the page step and the last top row.
    updateScrollBars();
}

void TextView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // Another screen may have another scale, on which the margin depends.
    if (event->type() == QEvent::ScreenChangeInternal) {
        keepFrameWhole();
    }
    if (event->type() == QEvent::FontChange) {
        // rewrap works from the measured character width, so the new font is measured first.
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
            // Ctrl+Home goes to the top and also to the left edge, while Ctrl+End goes to the last
            // page and leaves the horizontal position alone.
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
            // Returning here skips the accept below, so the base class decides whether the key
            // goes on to the parent.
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
    // With Shift held the anchor stays where it was, so the click extends the selection; a plain
    // click empties it.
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
        // The scroll comes before positionAt, which counts from topRow_, so the selection reaches
        // into the row just uncovered. Each move event scrolls by one row.
        scrollToRow(topRow_ - 1);
    } else if (pos.y() >= viewport()->height()) {
        scrollToRow(topRow_ + 1);
    }
    cursor_ = positionAt(pos);
    viewport()->update();
}

void TextView::mouseReleaseEvent(QMouseEvent* event) {
    // The selection was settled by press and move; only claim the event.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void TextView::contextMenuEvent(QContextMenuEvent* event) {
    // exec returns only once the menu is closed, so it can live on the stack, and what is enabled
    // is decided once, as it opens.
    QMenu menu(this);
    QAction* copyAction = menu.addAction(tr("&Copy"), this, &TextView::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setEnabled(hasSelection());
    QAction* allAction = menu.addAction(tr("Select &All"), this, &TextView::selectAll);
    allAction->setShortcut(QKeySequence::SelectAll);
    allAction->setEnabled(lineCount() > 0);
    menu.exec(event->globalPos());
}
