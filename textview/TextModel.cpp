/*
 * Keeps a text as bytes without breaks plus an index of line starts, and turns positions back into
 * bytes and decoded strings. A position counts one byte for each break before it, so in line n it
 * lies n bytes further on than in the stored bytes. Both setters end in the same state, and the
 * reading methods decode only the part asked for.
 */
#include "TextModel.h"

#include <algorithm>

#include "LineFlattener.h"

namespace {

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

void TextModel::setLines(QByteArray bytesWithoutBreaks, tavrel::LineIndex lines) {
    bytes_ = std::move(bytesWithoutBreaks);
    lines_ = std::move(lines);
}

void TextModel::setUtf8(QByteArray bytes) {
    tavrel::LineFlattener flattener;
    const char* end =
        flattener.feed({bytes.constData(), static_cast<std::size_t>(bytes.size())}, bytes.data());
    // The bytes were compacted within their own buffer, so what lies past the returned end is left
    // over and is cut off.
    bytes.truncate(end - bytes.constData());
    setLines(std::move(bytes), flattener.finish());
}

qint64 TextModel::lineEnd(qint64 line) const {
    // The next line starts just past this one's break; the last line runs to the end.
    return line + 1 < lineCount() ? lineStart(line + 1) - 1 : bytes_.size() + line;
}

qint64 TextModel::textEnd() const {
    return lineCount() == 0 ? 0 : lineEnd(lineCount() - 1);
}

qint64 TextModel::charBoundaryAtOrBefore(qint64 line, qint64 pos, qint64 floor) const {
    // A UTF-8 sequence has at most three continuation bytes; past that the bytes are invalid
    // anyway.
    const qint64 limit = bytes_.size() + line;
    // The test against limit comes before the read, since at limit there is no byte left to look
    // at.
    for (int i = 0; i < 3 && pos > floor && pos < limit && isContinuationByte(*bytesAt(line, pos));
         ++i) {
        --pos;
    }
    return pos;
}

QString TextModel::lineText(qint64 line) const {
    if (line < 0 || line >= lineCount()) {
        return {};
    }
    const qint64 begin = lineStart(line);
    return QString::fromUtf8(QByteArrayView(bytesAt(line, begin), lineEnd(line) - begin));
}

QString TextModel::text(qint64 begin, qint64 end) const {
    if (end <= begin) {
        return {};
    }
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
    // A line's end is known only when the next start arrives, so each line is added one call late.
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
    // The walk ran out of lines before reaching end, so the last one seen is still to be added.
    if (!done && previous >= 0) {
        add(previous, previousStart, lineEnd(previous));
    }
    return QString::fromUtf8(joined);
}
