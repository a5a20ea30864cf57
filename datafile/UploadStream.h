#pragma once

#include <QIODevice>
#include <QtGlobal>

#include <functional>
#include <memory>

class TUploadStream;

// Told after every read of the stream; APos is the position after that read.
using TOnReadStream = std::function<void(TUploadStream* Sender, qint64 APos)>;

// Wraps and owns a byte stream, passing reads, writes and seeks through, so that whoever
// reads it (the upload) lets the window follow how far the reading has got.
class TUploadStream {
  public:
    enum class SeekOrigin { Begin, Current, End };

    // AStream is already open; it is rewound to its start.
    explicit TUploadStream(std::unique_ptr<QIODevice> AStream);
    ~TUploadStream();

    TUploadStream(const TUploadStream&) = delete;
    TUploadStream& operator=(const TUploadStream&) = delete;

    // Returns what the wrapped device delivered (0 at the end, -1 on error) and reports in
    // every case, also after a read of nothing.
    qint64 Read(char* Buffer, qint64 Count);
    qint64 Write(const char* Buffer, qint64 Count);
    // Returns the new position, or -1 when the wrapped device refuses it.
    qint64 Seek(qint64 Offset, SeekOrigin Origin);

    qint64 Position() const;
    qint64 Size() const;

    TOnReadStream OnReadStream;

  private:
    std::unique_ptr<QIODevice> FStream;
};
