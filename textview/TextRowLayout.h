#pragma once

#include <QString>

#include <functional>
#include <vector>

#include "TextModel.h"

// The display rows of a TextModel. A line longer than wrapBytes() takes several rows, cut as a
// Windows multi-line edit cuts them: a row holds at most wrapBytes() bytes and ends after the last
// blank (space or tab) that fits, so that words and numbers stay whole; a word longer than the
// row is cut at the last character start that fits (a character longer than the row takes the
// row whole). Even a text on a single line scrolls smoothly. Only the lines that wrap are
// recorded, with where each of their rows starts: every other line is one row, whatever the
// number of lines.
class TextRowLayout {
  public:
    // Below this a row would hold too few characters to be readable; wider text scrolls sideways.
    static constexpr int kMinWrapBytes = 16;
    static constexpr int kTabWidth = 8;

    struct Row {
        qint64 line;
        qint64 sub;  // row index within the line
    };
    // Positions of a row's first byte and just past its last one.
    struct Span {
        qint64 begin;
        qint64 end;
    };
    // Width of a row's text as shown (see displayText) up to some point.
    using Measure = std::function<qreal(const QString&)>;

    // The layout reads the model, which must outlive it; call layOut after the model changes.
    explicit TextRowLayout(const TextModel& model) : model_(model) {}

    // Bytes per row for a usable width and the width of an average character.
    static int wrapBytesFor(qreal usableWidth, qreal charWidth);
    // Lays the rows out anew at a wrap width.
    void layOut(int wrapBytes);
    int wrapBytes() const { return wrapBytes_; }

    qint64 rowCount() const { return model_.lineCount() + extraRows_; }
    Row row(qint64 row) const;
    qint64 firstRowOfLine(qint64 line) const;
    Span span(Row row) const;
    Span span(qint64 row) const { return span(this->row(row)); }
    // The row holding a position; the end of a wrapped row is the start of the next one.
    qint64 rowOfPosition(qint64 pos) const;
    // The character boundary in a row nearest to `x`, measured from the row's start; before the
    // first row the text's start, past the last one its end.
    qint64 positionAt(qint64 row, qreal x, const Measure& width) const;

    // The row's text between two of its positions as drawn: tabs go to the next stop, other
    // control characters (NUL...) show as their visible symbol.
    QString displayText(qint64 line, qint64 begin, qint64 end) const;

  private:
    // A logical line that wraps into more than one display row; the starts of its rows after the
    // first are rowStarts_[starts] onwards.
    struct WrappedLine {
        qint64 line;
        qint64 firstRow;
        qint64 rows;
        std::size_t starts;
    };
    // Where the row that starts at `begin` ends, in a line ending at `end`.
    qint64 rowEnd(qint64 line, qint64 begin, qint64 end) const;
    // The wrapped line `line` is, or null.
    const WrappedLine* wrappedLine(qint64 line) const;
    qint64 rowStart(const WrappedLine& w, qint64 sub) const;

    const TextModel& model_;
    int wrapBytes_ = 256;
    std::vector<WrappedLine> wrapped_;
    std::vector<qint64> rowStarts_;
    qint64 extraRows_ = 0;
};
