/*
 * Works out the line rules one byte at a time, as a slow reference for the flattener: which bytes
 * remain, how long the text is with CR LF line ends, and where its lines start. The three
 * reference functions share no state and no code with the flattener. FlattenLines is the
 * exception, as it runs the real LineFlattener and gathers its results in one value.
 */
#include "LineOracles.h"

#include "LineFlattener.h"

namespace tavrel::oracle {

std::string RemoveLineBreaks(std::string_view bytes) {
    std::string kept(bytes);
    std::erase_if(kept, [](char c) { return c == '\r' || c == '\n'; });
    return kept;
}

qint64 LinesTextLength(std::string_view bytes) {
    qint64 breaks = 0;
    qint64 breakBytes = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ++breaks;
            ++breakBytes;
        } else if (bytes[i] == '\r') {
            ++breaks;
            ++breakBytes;
            // A CR LF is one break of two bytes; skipping the LF keeps it from being counted
            // again.
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++breakBytes;
                ++i;
            }
        }
    }
    const bool openLastLine = !bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r';
    const qint64 lines = breaks + (openLastLine ? 1 : 0);
    // The bytes that are not breaks, plus two for each line. "a\r\nb" has 4 bytes, 2 of them in
    // its one break, and an open last line: 4 - 2 + 2 * 2 = 6.
    return static_cast<qint64>(bytes.size()) - breakBytes + 2 * lines;
}

std::vector<qint64> LineStarts(std::string_view bytes) {
    std::vector<qint64> starts;
    qint64 position = 0;  // with each break as one byte
    bool lineOpen = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A line opens only when a byte of it turns up, so a final break adds no start:
        // "a\r\nb\r\n" gives 0 and 2.
        if (!lineOpen) {
            starts.push_back(position);
            lineOpen = true;
        }
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
                ++i;
            }
            lineOpen = false;
        }
        ++position;
    }
    return starts;
}

FlatText FlattenLines(std::string_view bytes) {
    FlatText text;
    // Flattening only takes bytes out, so the input's size is room enough; the end that feed
    // returns then gives the real size.
    text.bytes.resize(bytes.size());
    LineFlattener flattener;
    const char* end = flattener.feed(bytes, text.bytes.data());
    text.bytes.resize(static_cast<std::size_t>(end - text.bytes.data()));
    text.linesTextLength = flattener.linesTextLength();
    text.lines = flattener.finish();
    return text;
}

}  // namespace tavrel::oracle
