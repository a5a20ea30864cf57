#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <functional>
#include <string_view>

#include "LineIndex.h"

namespace tavrel {

// The data file as read, for whoever shows it. The body is the one copy of the text: shown,
// written beside the file and posted.
struct JsonSource {
    QByteArray body;             // the text without line breaks, as posted
    LineIndex lines;             // where each line starts, as LineFlattener gives it
    qint64 linesTextLength = 0;  // the body's length once every line ends in CR LF
};

// Where the body goes while it is made, besides into memory: the one-line copy's writer, which
// writes it while the rest is read and flattened.
struct BodySink {
    // The next bytes of the body, final: they stay unchanged where they are until `settle` is
    // called or the reading ends.
    std::function<void(std::string_view)> append;
    // The body is about to move (a file that grew while it was read): whatever was handed over
    // must be done with when this returns.
    std::function<void()> settle;
    // The reading failed and the body goes: whatever was handed over is no longer to be used,
    // from the moment this returns.
    std::function<void()> abandon;
};

// Reads the data file (a regular file only) and takes every line break out of its text. A file
// without a byte-order mark is taken byte for byte. A UTF-8 mark is dropped; after a UTF-16
// mark (little or big endian) the text is read as UTF-16 and comes out as UTF-8, line breaks
// removed as characters. Throws FileError when the file cannot be read, or is marked UTF-16 and
// is not (an odd length, a lone surrogate), naming the file and the byte offset.
// `file` is the data file, open for reading; `path` names it in errors. The body goes to `sink`
// too, as it is made, a few megabytes at a time.
JsonSource ReadJsonSource(QFile& file, const QString& path, const BodySink& sink = {});

namespace seams {
// Runs before each piece of the file is read (and before the read looks for a stop request), so
// that tests can make a read as long as a large file's, or one that hangs; an empty function
// removes it.
void SetBeforeEachRead(std::function<void()> seam);
}  // namespace seams

}  // namespace tavrel
