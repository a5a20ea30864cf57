#pragma once

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QString>

#include "LineIndex.h"
#include "TextModel.h"
#include "TextRowLayout.h"

// Read-only viewer for large UTF-8 texts (tens of megabytes, millions of lines).
//
// The text is held as the JSON post holds it (TextModel): its bytes without line breaks and a
// compact index of where each line starts, never converted to a QString as a whole; only the
// rows on screen are decoded and drawn. Long lines wrap into rows (TextRowLayout); this class
// is the widget: scroll bars, painting, selection and input.
class TextView : public QAbstractScrollArea {
    Q_OBJECT
    Q_PROPERTY(QString plainText READ toPlainText WRITE setPlainText)
  public:
    explicit TextView(QWidget* parent = nullptr);

    // The lines as LineFlattener leaves them: the bytes without line breaks, and where each
    // line starts in the text with every break as one byte. Both are shared, not copied.
    void setLines(QByteArray bytesWithoutBreaks, tavrel::LineIndex lines);
    // A whole text as UTF-8; line breaks may be CR LF, LF or a lone CR. They are taken out on
    // the way in, so the view shows the same as setLines given the flattened text.
    void setUtf8(QByteArray bytes);
    void setPlainText(const QString& text) { setUtf8(text.toUtf8()); }
    // Lines joined with "\n"; a final line break adds no empty line. Invalid UTF-8 becomes U+FFFD.
    QString toPlainText() const { return model_.plainText(); }

    const TextModel& model() const { return model_; }
    // Logical lines (0 for an empty text).
    qint64 lineCount() const { return model_.lineCount(); }
    // One logical line without its break; empty when out of range.
    QString lineText(qint64 line) const { return model_.lineText(line); }

    // Rows as laid out on screen: a logical line longer than wrapBytes() takes several.
    qint64 displayRowCount() const { return layout_.rowCount(); }
    // Most bytes per display row, derived from the viewport width and the font.
    int wrapBytes() const { return layout_.wrapBytes(); }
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
    void showEvent(QShowEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    void showNewText();
    // At a scale that is no whole number the viewport would cover the frame's right and bottom
    // lines: it keeps clear of them there.
    void keepFrameWhole();
    // The caret, where the keyboard's focus is, as an edit box shows it.
    void paintCaret(QPainter& painter, qreal x0);
    void rewrap(bool force);
    qreal textWidth(const QString& shown) const;
    qint64 positionAt(const QPoint& viewportPos) const;
    void updateMetrics();
    int visibleRows() const;
    qint64 maxTopRow() const;
    void updateScrollBars();
    void syncVerticalBar();
    void scheduleHorizontalRange();

    TextModel model_;
    TextRowLayout layout_{model_};

    int rowHeight_ = 1;
    int ascent_ = 0;
    qreal charWidth_ = 1;
    qreal widestRow_ = 0;
    bool horizontalRangePending_ = false;

    qint64 topRow_ = 0;
    bool syncingBar_ = false;

    // Positions in the model's terms.
    qint64 anchor_ = 0;
    qint64 cursor_ = 0;
};
