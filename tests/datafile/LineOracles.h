#pragma once

#include <QtGlobal>

#include <string>
#include <string_view>
#include <vector>

#include "LineIndex.h"

// The line rules written out plainly, for the flattener's fast path to be checked against.
namespace tavrel::oracle {

// The bytes with every CR and every LF taken out; nothing else is touched, whatever the
// encoding.
std::string RemoveLineBreaks(std::string_view bytes);

// Length in bytes of the text once each of its lines ends in CR LF. Lines end at CR LF, a
// lone LF or a lone CR; a final line break does not open another line.
qint64 LinesTextLength(std::string_view bytes);

// Where each line starts in the text with every break as one byte, a byte at a time.
std::vector<qint64> LineStarts(std::string_view bytes);

// The whole text through a LineFlattener, fed at once into a separate buffer.
struct FlatText {
    std::string bytes;
    LineIndex lines;
    qint64 linesTextLength = 0;
};
FlatText FlattenLines(std::string_view bytes);

}  // namespace tavrel::oracle
