#pragma once

#include <QtGlobal>

#include <string_view>

#include "LineIndex.h"

namespace tavrel {

// Takes the line breaks out of a text fed in pieces, in one pass that also indexes its lines,
// so that the bytes without breaks serve as the body, the side copy and the shown lines alike.
// Lines end at CR LF, a lone LF or a lone CR, also when a CR LF is split between two pieces;
// a final line break does not open another line. A line's start is its position in the text
// with every line break as one byte: that text is the lines as shown, joined by LF.
class LineFlattener {
  public:
    // Copies the bytes of `in` but CR and LF to `out` and returns the end of what it wrote.
    // `out` needs room for in.size() bytes (beyond what is kept it may be overwritten). It may
    // also be in.data() itself, or where the previous feed of the same buffer ended, so that a
    // text is flattened in place.
    char* feed(std::string_view in, char* out);
    // Bytes kept so far.
    qint64 flatSize() const { return flatSize_; }
    // Lines so far (0 for an empty text).
    qint64 lineCount() const { return lines_.count(); }
    // Length in bytes of the text with each of its lines ending in CR LF.
    qint64 linesTextLength() const { return flatSize_ + 2 * lines_.count(); }
    // The line index, once every piece is fed; the flattener is left empty.
    LineIndex finish();

  private:
    // Takes whole blocks from p while enough bytes follow them; returns where it stopped.
    const char* feedBlocks(const char* p, const char* end, char*& out);

    LineIndexBuilder lines_;
    qint64 flatSize_ = 0;
    qint64 breaks_ = 0;
    bool lineOpen_ = false;  // false at the start and after a break: a next byte opens a line
    bool afterCr_ = false;   // an LF right after counts with the CR
};

}  // namespace tavrel
