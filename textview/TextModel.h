#pragma once

#include <QByteArray>
#include <QString>

#include "LineIndex.h"

// A text as the JSON post holds it: its bytes without line breaks and where each line starts.
//
// A position counts the text's bytes with every line break as one byte, so positions and line
// starts are those of the lines joined by LF. Nothing is decoded until asked for, line by line.
class TextModel {
  public:
    // The lines as LineFlattener leaves them; both are shared, not copied.
    void setLines(QByteArray bytesWithoutBreaks, tavrel::LineIndex lines);
    // A whole text whose lines end in CR LF, a lone LF or a lone CR; a final break opens no
    // line. Its breaks are taken out in place.
    void setUtf8(QByteArray bytes);

    // The bytes without breaks, as set.
    const QByteArray& body() const { return bytes_; }
    const tavrel::LineIndex& lineIndex() const { return lines_; }
    // Logical lines (0 for an empty text).
    qint64 lineCount() const { return lines_.count(); }
    qint64 lineStart(qint64 line) const { return lines_.start(line); }
    // Position just past the line's last byte, where its break would be.
    qint64 lineEnd(qint64 line) const;
    // The end of the text: that of its last line.
    qint64 textEnd() const;
    // The line holding `pos`; the break after a line counts with it.
    qint64 lineOfPosition(qint64 pos) const { return lines_.lineAt(pos); }
    // The bytes from a position inside `line` on, up to the line's end.
    const char* bytesAt(qint64 line, qint64 pos) const { return bytes_.constData() + (pos - line); }
    // The nearest start of a UTF-8 character at or before `pos` in `line`, not below `floor`.
    qint64 charBoundaryAtOrBefore(qint64 line, qint64 pos, qint64 floor) const;

    // One line without its break; empty when out of range. Invalid UTF-8 becomes U+FFFD.
    QString lineText(qint64 line) const;
    // The text between two positions, each line break in it as one LF.
    QString text(qint64 begin, qint64 end) const;
    // Lines joined with LF.
    QString plainText() const { return text(0, textEnd()); }

  private:
    QByteArray bytes_;
    tavrel::LineIndex lines_;
};
