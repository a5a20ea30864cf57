/*
 * Passes stream calls on to an owned QIODevice and reports the position after each read. The
 * device holds the only position, so reads, writes and seeks all move the same one.
 */
#include "UploadStream.h"

#include <utility>

TUploadStream::TUploadStream(std::unique_ptr<QIODevice> AStream) : FStream(std::move(AStream)) {
    FStream->seek(0);
}

TUploadStream::~TUploadStream() {
    // Not every device closes itself in its destructor; the file must not stay open.
    FStream->close();
}

qint64 TUploadStream::Read(char* Buffer, qint64 Count) {
    const qint64 delivered = FStream->read(Buffer, Count);
    // The callback is optional, and calling an empty std::function would throw.
    if (OnReadStream) {
        OnReadStream(this, FStream->pos());
    }
    return delivered;
}

qint64 TUploadStream::Write(const char* Buffer, qint64 Count) {
    return FStream->write(Buffer, Count);
}

qint64 TUploadStream::Seek(qint64 Offset, SeekOrigin Origin) {
    // Offset is signed and counts from Origin: -10 from the End of a 100-byte device gives 90.
    qint64 target = Offset;
    switch (Origin) {
        case SeekOrigin::Begin:
            break;
        case SeekOrigin::Current:
            target += FStream->pos();
            break;
        case SeekOrigin::End:
            target += FStream->size();
            break;
    }
    if (!FStream->seek(target)) {
        return -1;
    }
    return FStream->pos();
}

qint64 TUploadStream::Position() const {
    return FStream->pos();
}

qint64 TUploadStream::Size() const {
    return FStream->size();
}
