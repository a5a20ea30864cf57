/*
 * Drives TUploadStream over real Qt devices and checks that it reads, writes and seeks as the
 * device would, while telling OnReadStream the position after each read. Each test hands a device
 * to the stream, which owns it from then on and closes and destroys it at its own end. Reports
 * collects the callback's arguments, so a test can compare the whole sequence of positions, and
 * also that other calls report nothing.
 */
#include "UploadStream.h"

#include <QBuffer>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using Origin = TUploadStream::SeekOrigin;

// Records the reports of a stream.
struct Reports {
    std::vector<qint64> positions;
    std::vector<TUploadStream*> senders;
    void Attach(TUploadStream& stream) {
        // The callback holds a pointer to this object, so it must stay where it is for as long as
        // the stream is read.
        stream.OnReadStream = [this](TUploadStream* sender, qint64 pos) {
            senders.push_back(sender);
            positions.push_back(pos);
        };
    }
};

std::unique_ptr<QBuffer> OpenBuffer(const QByteArray& bytes) {
    auto buffer = std::make_unique<QBuffer>();
    // The data goes in before the device is opened, as QBuffer ignores setData while it is open.
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadWrite);
    return buffer;
}

TEST(UploadStream, WithoutCallbackBehavesLikeTheWrappedDevice) {
    auto buffer = OpenBuffer("0123456789");
    buffer->seek(7);  // the wrapper starts at the beginning whatever the device's position
    // Kept to look at the bytes later; valid only while the stream lives, since the stream now
    // owns the buffer.
    QBuffer* raw = buffer.get();
    TUploadStream stream(std::move(buffer));

    EXPECT_EQ(stream.Position(), 0);
    EXPECT_EQ(stream.Size(), 10);
    char got[4] = {};
    EXPECT_EQ(stream.Read(got, 4), 4);
    EXPECT_EQ(std::string(got, 4), "0123");

    // Four bytes were read, so two further is 6; "ab" then replaces bytes 6 and 7 and leaves the
    // position at 8.
    EXPECT_EQ(stream.Seek(2, Origin::Current), 6);
    EXPECT_EQ(stream.Write("ab", 2), 2);
    EXPECT_EQ(stream.Position(), 8);
    EXPECT_EQ(stream.Seek(-1, Origin::End), 9);
    // Only one byte is left at 9, so a request for four gives a short count, and the next read
    // gives 0 and no error.
    EXPECT_EQ(stream.Read(got, 4), 1);
    EXPECT_EQ(got[0], '9');
    EXPECT_EQ(stream.Read(got, 4), 0);
    EXPECT_EQ(stream.Seek(8, Origin::Begin), 8);
    EXPECT_EQ(stream.Write("WXYZ", 4), 4);  // past the end grows the device
    EXPECT_EQ(stream.Size(), 12);
    EXPECT_EQ(raw->data(), QByteArray("012345abWXYZ"));
    // A seek to before the beginning is answered with -1.
    EXPECT_EQ(stream.Seek(-1, Origin::Begin), -1);
}

TEST(UploadStream, ReportsThePositionAfterEveryRead) {
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    ASSERT_EQ(file.write(QByteArray(300000, 'x')), 300000);
    // Closing writes out what is still buffered, so the second handle sees all 300000 bytes; the
    // file itself stays until `file` is destroyed, after the stream.
    file.close();

    auto device = std::make_unique<QFile>(file.fileName());
    ASSERT_TRUE(device->open(QIODevice::ReadOnly));
    // Had the stream gone on from here, the first report would be 136072 and not 131072.
    device->seek(5000);
    TUploadStream stream(std::move(device));
    Reports reports;
    reports.Attach(stream);

    std::vector<char> block(131072);
    std::vector<qint64> delivered;
    qint64 got = 0;
    do {
        got = stream.Read(block.data(), static_cast<qint64>(block.size()));
        delivered.push_back(got);
    } while (got > 0);

    // Two full blocks make 262144, which leaves 37856. The read at the end delivers 0 and still
    // reports, so 300000 comes twice.
    EXPECT_EQ(delivered, (std::vector<qint64>{131072, 131072, 37856, 0}));
    EXPECT_EQ(reports.positions, (std::vector<qint64>{131072, 262144, 300000, 300000}));
    for (TUploadStream* sender : reports.senders) {
        EXPECT_EQ(sender, &stream);
    }
}

TEST(UploadStream, OnlyReadsReport) {
    TUploadStream stream(OpenBuffer(QByteArray(100, 'x')));
    Reports reports;
    reports.Attach(stream);

    EXPECT_EQ(stream.Size(), 100);
    EXPECT_EQ(stream.Seek(0, Origin::End), 100);
    EXPECT_EQ(stream.Seek(-40, Origin::Current), 60);
    EXPECT_EQ(stream.Position(), 60);
    EXPECT_EQ(stream.Write("abc", 3), 3);
    EXPECT_EQ(stream.Seek(0, Origin::Begin), 0);
    // Checked before the read below, so that a report from any call above would show.
    EXPECT_TRUE(reports.positions.empty());

    char got[10];
    EXPECT_EQ(stream.Read(got, 10), 10);
    EXPECT_EQ(reports.positions, std::vector<qint64>{10});
}

TEST(UploadStream, FailedReadStillReports) {
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData("data");
    buffer->open(QIODevice::WriteOnly);  // reading a write-only device fails
    TUploadStream stream(std::move(buffer));
    Reports reports;
    reports.Attach(stream);

    char got[4];
    EXPECT_EQ(stream.Read(got, 4), -1);
    // The callback comes even when the read returns -1, with the position unmoved at 0.
    EXPECT_EQ(reports.positions, std::vector<qint64>{0});
}

// A device that tells whether it was closed and destroyed.
class WatchedBuffer : public QBuffer {
  public:
    // Holds references to the test's flags, as the device is gone by the time they are looked at;
    // the flags must outlive it.
    WatchedBuffer(bool& closed, bool& destroyed) : closed_(closed), destroyed_(destroyed) {}
    ~WatchedBuffer() override { destroyed_ = true; }
    void close() override {
        // Set only by a call to close() while the object is whole: a base class destructor cannot
        // reach this override, so destruction alone would leave it false.
        closed_ = true;
        QBuffer::close();
    }

  private:
    bool& closed_;
    bool& destroyed_;
};

TEST(UploadStream, DestroyingTheWrapperClosesAndDestroysTheDevice) {
    bool closed = false;
    bool destroyed = false;
    {
        auto device = std::make_unique<WatchedBuffer>(closed, destroyed);
        device->open(QIODevice::ReadOnly);
        TUploadStream stream(std::move(device));
        // Taking over the device must not close it; both flags change only when the stream leaves
        // this scope.
        EXPECT_FALSE(closed);
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(destroyed);
}

}  // namespace
