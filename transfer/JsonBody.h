#pragma once

#include <QtGlobal>

#include <filesystem>
#include <string>
#include <string_view>

#include "LineIndex.h"

namespace tavrel {

// The bytes with every CR and every LF taken out; nothing else is touched, whatever the
// encoding, so the text is sent exactly as the file holds it.
std::string RemoveLineBreaks(std::string_view bytes);

// Length in bytes of the text once each of its lines ends in CR LF. Lines end at CR LF, a
// lone LF or a lone CR; a final line break does not open another line.
qint64 LinesTextLength(std::string_view bytes);

// Takes the line breaks out of a text fed in pieces, in one pass that also indexes its lines,
// so that the bytes without breaks serve as the body, the side copy and the shown lines alike.
// Lines end as LinesTextLength counts them, also when a CR LF is split between two pieces. A
// line's start is its position in the text with every line break as one byte: that text is
// the lines as shown, joined by LF.
class LineFlattener {
  public:
    // Copies the bytes of `in` but CR and LF to `out` and returns the end of what it wrote.
    // `out` needs room for in.size() bytes (beyond what is kept it may be overwritten), and
    // may be in.data() itself.
    char* feed(std::string_view in, char* out);
    // Bytes kept so far.
    qint64 flatSize() const { return flatSize_; }
    // Lines so far (0 for an empty text).
    qint64 lineCount() const { return lines_.count(); }
    // The length RemoveLineBreaks's result would have with each line ending in CR LF, as
    // LinesTextLength gives it for the whole text.
    qint64 linesTextLength() const { return flatSize_ + 2 * lines_.count(); }
    // The line index, once every piece is fed; the flattener is left empty.
    LineIndex finish();

  private:
    LineIndexBuilder lines_;
    qint64 flatSize_ = 0;
    qint64 breaks_ = 0;
    bool lineOpen_ = false;  // false at the start and after a break: a next byte opens a line
    bool afterCr_ = false;   // an LF right after counts with the CR
};

// The whole text through a LineFlattener.
struct FlatText {
    std::string bytes;
    LineIndex lines;
    qint64 linesTextLength = 0;
};
FlatText FlattenLines(std::string_view bytes);

// Where the one-line copy of a data file goes: ".txt" becomes ".json" in the file's own
// name only; a name without ".txt" gets ".json" appended, so the copy never overwrites the
// source.
std::filesystem::path SideCopyPath(const std::filesystem::path& source);

}  // namespace tavrel
