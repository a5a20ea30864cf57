#include "JsonSourceReader.h"

#include <QFile>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "ByteOrderMark.h"
#include "FileError.h"
#include "LargeBuffer.h"
#include "LineFlattener.h"
#include "StopRequest.h"
#include "Utf16ToUtf8.h"

namespace tavrel {
namespace {

// Small enough to stay in the cache between the read and the flattening.
constexpr qint64 kReadPiece = 256 * 1024;
// How far ahead of the flattened bytes the body's memory is made ready.
constexpr qint64 kPrepareAhead = 32 << 20;

std::function<void()>& BeforeEachPiece() {
    static std::function<void()> seam;
    return seam;
}

// Reads until `buffer` is full or the file ends; the bytes read.
qint64 ReadPiece(QFile& file, const QString& path, char* buffer, qint64 size) {
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.read(buffer + done, size - done);
        if (got < 0) {
            throw FileError("Cannot read file \"" + path.toStdString() +
                            "\": " + file.errorString().toStdString());
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    return done;
}

FileError NotText(const QString& path, const InvalidUtf16& error) {
    return FileError("Cannot read file \"" + path.toStdString() + "\": " + error.what());
}

// Each piece is flattened into the body as it comes: one pass over the bytes, and the line
// breaks never take room in memory. UTF-16 is turned into UTF-8 a piece at a time before its
// line breaks go, so no second whole copy is ever held.
}  // namespace

namespace seams {

void SetBeforeEachRead(std::function<void()> seam) {
    BeforeEachPiece() = std::move(seam);
}

}  // namespace seams

JsonSource ReadJsonSource(QFile& file, const QString& path) {
    // Room for the whole file as it is now; one that grows while it is read is read whole too.
    QByteArray body(std::max<qint64>(file.size(), 0), Qt::Uninitialized);
    const auto piece = std::make_unique_for_overwrite<char[]>(kReadPiece);
    std::optional<Utf16ToUtf8> decoder;
    std::unique_ptr<char[]> decoded;
    LineFlattener flattener;
    qint64 prepared = 0;
    for (bool first = true;; first = false) {
        if (BeforeEachPiece()) {
            BeforeEachPiece()();
        }
        ThrowIfStopRequested(StopPhase::BeforeTransfer);
        const qint64 got = ReadPiece(file, path, piece.get(), kReadPiece);
        if (got == 0) {
            break;
        }
        std::string_view text(piece.get(), static_cast<std::size_t>(got));
        if (first) {
            const ByteOrderMark mark = FindByteOrderMark(text);
            text.remove_prefix(mark.length);
            if (mark.encoding == TextEncoding::Utf16LittleEndian ||
                mark.encoding == TextEncoding::Utf16BigEndian) {
                decoder.emplace(mark.encoding == TextEncoding::Utf16BigEndian, mark.length);
                decoded = std::make_unique_for_overwrite<char[]>(
                    Utf16ToUtf8::RoomFor(static_cast<std::size_t>(kReadPiece)));
            }
        }
        if (decoder) {
            try {
                const char* end = decoder->feed(text, decoded.get());
                text =
                    std::string_view(decoded.get(), static_cast<std::size_t>(end - decoded.get()));
            } catch (const InvalidUtf16& error) {
                throw NotText(path, error);
            }
        }
        const qint64 size = static_cast<qint64>(text.size());
        const qint64 kept = flattener.flatSize();
        if (body.size() - kept < size) {
            body.resize(std::max(kept + size, 2 * body.size()));
        }
        if (kept + size > prepared) {
            const qint64 until = std::min(kept + size + kPrepareAhead, body.size());
            PrepareLargeRange(body.data() + prepared, static_cast<std::size_t>(until - prepared));
            prepared = until;
        }
        flattener.feed(text, body.data() + kept);
    }
    if (decoder) {
        try {
            decoder->finish();
        } catch (const InvalidUtf16& error) {
            throw NotText(path, error);
        }
    }
    body.resize(flattener.flatSize());  // keeps the allocation: no copy
    JsonSource source;
    source.linesTextLength = flattener.linesTextLength();
    source.lines = flattener.finish();
    source.body = std::move(body);
    return source;
}

}  // namespace tavrel
