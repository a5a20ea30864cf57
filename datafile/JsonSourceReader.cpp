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
// How far ahead of the flattened bytes the body's memory is made ready: the end of the room,
// where the line breaks would have been, is then mostly never taken.
constexpr std::size_t kPrepareAhead = std::size_t{16} << 20;
// The body goes to the sink in pieces of about this size: few enough hand-overs, and the copy's
// writer never waits long for its next bytes.
constexpr qint64 kSinkPiece = 4 << 20;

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

JsonSource ReadJsonSource(QFile& file, const QString& path, const BodySink& sink) {
    // Room for the whole file as it is now; one that grows while it is read is read whole too.
    QByteArray body(std::max<qint64>(file.size(), 0), Qt::Uninitialized);
    AdviseLargePages(body.data(), static_cast<std::size_t>(body.size()));
    // Whoever the body was handed to stops using it before it goes, however the reading ends.
    struct Handed {
        const BodySink& sink;
        bool done = false;
        ~Handed() {
            if (!done && sink.abandon) {
                sink.abandon();
            }
        }
    } handed{sink};
    qint64 preparedFrom = 0;
    auto prepare = std::make_unique<MemoryPreparer>(
        body.data(), static_cast<std::size_t>(body.size()), kPrepareAhead);
    const auto piece = std::make_unique_for_overwrite<char[]>(kReadPiece);
    std::optional<Utf16ToUtf8> decoder;
    std::unique_ptr<char[]> decoded;
    LineFlattener flattener;
    qint64 handedOver = 0;
    const auto handOver = [&](qint64 until) {
        if (sink.append && until > handedOver) {
            sink.append(std::string_view(body.constData() + handedOver,
                                         static_cast<std::size_t>(until - handedOver)));
        }
        handedOver = until;
    };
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
            // The memory moves: nothing may still be reading or preparing it.
            prepare.reset();
            if (sink.settle) {
                sink.settle();
            }
            body.resize(std::max(kept + size, 2 * body.size()));
            AdviseLargePages(body.data() + kept, static_cast<std::size_t>(body.size() - kept));
            preparedFrom = kept;
            prepare = std::make_unique<MemoryPreparer>(
                body.data() + kept, static_cast<std::size_t>(body.size() - kept), kPrepareAhead);
        }
        flattener.feed(text, body.data() + kept);
        const qint64 flat = flattener.flatSize();
        prepare->Filled(static_cast<std::size_t>(flat - preparedFrom));
        if (flat - handedOver >= kSinkPiece) {
            handOver(flat);
        }
    }
    if (decoder) {
        try {
            decoder->finish();
        } catch (const InvalidUtf16& error) {
            throw NotText(path, error);
        }
    }
    prepare.reset();
    handOver(flattener.flatSize());
    handed.done = true;
    body.resize(flattener.flatSize());  // keeps the allocation: no copy, nothing moves
    JsonSource source;
    source.linesTextLength = flattener.linesTextLength();
    source.lines = flattener.finish();
    source.body = std::move(body);
    return source;
}

}  // namespace tavrel
