#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QString>

#include <vector>

#include "LineIndex.h"

// Read-only viewer for large UTF-8 texts (tens of megabytes, millions of lines).
//
// The bytes are kept as given and never converted to a QString as a whole: a compact index records
// where each logical line starts, and only the rows on screen are decoded and drawn. The text may
// also come without its line breaks, with the index saying where the lines are. Lines longer than
// the view are wrapped into display rows of a fixed number of bytes (cut at UTF-8 character
// boundaries), so even a text on a single line scrolls smoothly.
class TextView : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(QString plainText READ toPlainText WRITE setPlainText)
  public:
    explicit TextView(QWidget* parent = nullptr);

    // The whole text as UTF-8; line breaks may be CR LF, LF or a lone CR. The array is shared,
    // not copied.
    void setUtf8(QByteArray bytes);
    // The lines as LineFlattener leaves them: the bytes without line breaks, and where each
    // line starts in the text with every break as one byte. Both are shared, not copied; the
    // view shows, selects and gives back the same lines as setUtf8 with the original bytes.
    void setLines(QByteArray bytesWithoutBreaks, tavrel::LineIndex lines);
    // The bytes that were set, unchanged (without breaks when set by setLines).
    QByteArray utf8() const { return bytes_; }

    void setPlainText(const QString& text) { setUtf8(text.toUtf8()); }
    // Lines joined with "\n"; a final line break adds no empty line. Invalid UTF-8 becomes U+FFFD.
    QString toPlainText() const;

    // Logical lines (0 for an empty text).
    qint64 lineCount() const { return lines_.count(); }
    // One logical line without its break; empty when out of range.
    QString lineText(qint64 line) const;

    // Rows as laid out on screen: a logical line longer than wrapBytes() takes several.
    qint64 displayRowCount() const { return lineCount() + extraRows_; }
    // Most bytes per display row, derived from the viewport width and the font.
    int wrapBytes() const { return wrapBytes_; }
    // First display row shown at the top of the viewport.
    qint64 topRow() const { return topRow_; }
    void scrollToRow(qint64 row);

    bool hasSelection() const { return anchor_ != cursor_; }
    QString selectedText() const;
    void selectAll();
    void clearSelection();
    // Puts the selection on the clipboard; does nothing without a selection.
    void copy();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    // A logical line that wraps into more than one display row.
    struct WrappedLine {
        qint64 line;
        qint64 firstRow;
        qint64 rows;
    };
    struct RowRef {
        qint64 line;
        qint64 sub;  // row index within the line
    };

    // Positions count bytes, and in a text without breaks also one per line break, so that
    // they mean the same in both kinds of text.
    qint64 lineStart(qint64 line) const { return lines_.start(line); }
    qint64 lineEnd(qint64 line) const;
    // End of the line's text, given its start and the next line's.
    qint64 lineEndBefore(qint64 start, qint64 next) const;
    qint64 textEnd() const;
    // The byte at a position inside `line`.
    const char* bytesAt(qint64 line, qint64 pos) const {
        return bytes_.constData() + (flat_ ? pos - line : pos);
    }
    void buildLineIndex();
    void showNewText();
    void rewrap(bool force);
    int wrapBytesForViewport() const;
    qint64 lineOfPosition(qint64 pos) const;
    qint64 rowOfPosition(qint64 pos) const;
    void updateMetrics();
    RowRef rowRef(qint64 row) const;
    qint64 firstRowOfLine(qint64 line) const;
    qint64 rowsOfLine(qint64 length) const;
    void rowRange(RowRef ref, qint64* begin, qint64* end) const;
    qint64 charBoundaryAtOrBefore(qint64 line, qint64 pos, qint64 floor) const;
    QString displayText(qint64 line, qint64 begin, qint64 end) const;
    QString decodeNormalized(qint64 begin, qint64 end) const;
    qreal prefixWidth(qint64 line, qint64 rowBegin, qint64 pos) const;
    qint64 positionAt(const QPoint& viewportPos) const;
    int visibleRows() const;
    qint64 maxTopRow() const;
    void updateScrollBars();
    void syncVerticalBar();
    void scheduleHorizontalRange();

    QByteArray bytes_;
    bool flat_ = false;  // bytes_ holds no line breaks: set by setLines
    tavrel::LineIndex lines_;

    int wrapBytes_ = 256;
    std::vector<WrappedLine> wrapped_;
    qint64 extraRows_ = 0;

    int rowHeight_ = 1;
    int ascent_ = 0;
    qreal charWidth_ = 1;
    qreal widestRow_ = 0;
    bool horizontalRangePending_ = false;

    qint64 topRow_ = 0;
    bool syncingBar_ = false;

    qint64 anchor_ = 0;
    qint64 cursor_ = 0;
};
