// A data file that another program changes while the run reads it: cut short, rewritten in
// place ahead of the reader or behind it, grown. What was read is then a part, or a mix of two
// versions, and must be neither sent nor copied: the run fails saying so. A file replaced by a
// rename is another file, and the one being read is sent whole. On Windows the reader shares
// the file with readers only, so no writer gets in at all.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "DataFileOpen.h"
#include "FileError.h"
#include "InTempDir.h"
#include "JsonFilePost.h"
#include "JsonSourceReader.h"
#include "MultipartUpload.h"
#include "RecordingServer.h"

namespace {

namespace fs = std::filesystem;
using tavrel::test::RecordingServer;

#ifdef _WIN32
constexpr bool kWritersHeldOff = true;
#else
constexpr bool kWritersHeldOff = false;
#endif

// The words a changed file fails with: nothing of it went out.
const char* const kChanged = "the data file changed while it was read; nothing was sent";

// One JSON object a line, about 600 KiB: three of the reader's pieces, five upload blocks.
QByteArray Lines(char digit) {
    QByteArray text;
    for (int i = 0; i < 40000; ++i) {
        text += "{\"n\": " + QByteArray::number(i).rightJustified(6, digit) + "}\r\n";
    }
    return text;
}

QByteArray Flattened(QByteArray text) {
    return text.replace("\r\n", "");
}

// What another program does to the file: true when the system let it.
using Change = std::function<bool(const QString& path)>;

bool OverwriteAt(const QString& path, qint64 offset, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.seek(offset) &&
           file.write(bytes) == bytes.size();
}

bool CutTo(const QString& path, qint64 size) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.resize(size);
}

bool Append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

// A new version written beside it, renamed over it.
bool ReplaceByRename(const QString& path) {
    const QString next = path + QStringLiteral(".next");
    {
        QFile file(next);
        if (!file.open(QIODevice::WriteOnly) || file.write(Lines('7')) <= 0) {
            return false;
        }
    }
    std::error_code error;
    fs::rename(fs::path(next.toStdString()), fs::path(path.toStdString()), error);
    fs::remove(fs::path(next.toStdString()), error);
    return !error;
}

struct ChangeCase {
    const char* name;
    Change change;
    bool changesTheFileRead;  // where the system lets the change in
};

std::vector<ChangeCase> Changes() {
    return {
        {"cut short", [](const QString& p) { return CutTo(p, 1000); }, true},
        {"rewritten ahead of the reader",
         [](const QString& p) { return OverwriteAt(p, 500000, "{\"n\": 999999}"); }, true},
        {"rewritten behind the reader",
         [](const QString& p) { return OverwriteAt(p, 0, "{\"n\": 999999}"); }, true},
        {"grown", [](const QString& p) { return Append(p, "{\"n\": 1}\r\n"); }, true},
        {"replaced by a rename", ReplaceByRename, false},
        {"left alone", [](const QString&) { return true; }, false},
    };
}

class DataFileChange : public InTempDir {
  protected:
    void TearDown() override {
        tavrel::seams::SetBeforeEachRead({});
        tavrel::seams::SetBeforeChangeCheck({});
        InTempDir::TearDown();
    }

    // The data file, last written an hour ago: a write now always gives it another time, even
    // on a file system whose clock ticks coarsely.
    QString writeDataFile() {
        const QString source = writeFile(QStringLiteral("data.txt"), Lines('0'));
        fs::last_write_time(
            fs::path(source.toStdString()),
            fs::last_write_time(fs::path(source.toStdString())) - std::chrono::hours(1));
        return source;
    }

    // Nothing but the data file and the logs is left in the folder.
    void expectNoCopyNorLeftover(const char* name) {
        const QStringList left = QDir(dir.path()).entryList(QDir::Files);
        for (const QString& file : left) {
            EXPECT_TRUE(file == QLatin1String("data.txt") ||
                        file.startsWith(QLatin1String("Log")) ||
                        file == QLatin1String("TavrelResults.log"))
                << name << ": " << file.toStdString();
        }
    }

    RecordingServer server;
};

// Changed after the reader's first piece, and at the very end of the read.
TEST_F(DataFileChange, AJsonPostOfAFileChangedWhileItWasReadFailsBeforeAnythingIsSent) {
    for (const bool atTheEnd : {false, true}) {
        for (const ChangeCase& c : Changes()) {
            const std::string name =
                std::string(c.name) + (atTheEnd ? ", at the end of the read" : ", mid-read");
            const QString source = writeDataFile();
            const QByteArray original = Lines('0');
            QFile::remove(path(QStringLiteral("data.json")));
            const std::size_t before = server.requestCount();
            bool let = false;
            int pieces = 0;
            const auto change = [&] { let = c.change(source); };
            if (atTheEnd) {
                tavrel::seams::SetBeforeChangeCheck(change);
            } else {
                tavrel::seams::SetBeforeEachRead([&] {
                    if (++pieces == 2) {
                        change();
                    }
                });
            }
            const bool changed = c.changesTheFileRead && !kWritersHeldOff;
            try {
                const tavrel::TransferOutcome outcome = tavrel::PostJsonFile(
                    {QString::fromStdString(server.url("/import")), "Nightly", source}, {});
                EXPECT_FALSE(changed) << name << ": posted";
                EXPECT_TRUE(outcome.ok) << name << ": " << outcome.error;
                ASSERT_EQ(server.requestCount(), before + 1) << name;
                EXPECT_EQ(QByteArray::fromStdString(server.lastRequest()->body),
                          Flattened(original))
                    << name << ": not the file as it was opened";
            } catch (const tavrel::FileError& error) {
                EXPECT_TRUE(changed) << name << ": " << error.what();
                EXPECT_EQ(std::string(error.what()),
                          "Cannot read file \"" + source.toStdString() + "\": " + kChanged)
                    << name;
                EXPECT_EQ(server.requestCount(), before) << name << ": sent";
                EXPECT_EQ(readFile(QStringLiteral("TavrelResults.log")).toStdString(),
                          "Something bad happened: " + std::string(error.what()) + "\r\n")
                    << name;
                expectNoCopyNorLeftover(name.c_str());
            }
            if (kWritersHeldOff && c.changesTheFileRead) {
                EXPECT_FALSE(let) << name << ": a writer got in while the file was read";
            }
            tavrel::seams::SetBeforeEachRead({});
            tavrel::seams::SetBeforeChangeCheck({});
        }
    }
}

TEST_F(DataFileChange, AnUploadOfAFileChangedWhileItWasReadFailsBeforeAnythingIsSent) {
    for (const ChangeCase& c : Changes()) {
        const QString source = writeDataFile();
        const std::size_t before = server.requestCount();
        bool let = false;
        tavrel::UploadProgress progress;
        progress.blockRead = [&](TUploadStream*, qint64 position, qint64) {
            if (position == 131072) {
                let = c.change(source);
            }
        };
        const tavrel::TransferOutcome outcome = tavrel::UploadMultipart(
            {QString::fromStdString(server.url("/upload")), "FileToAttach[0]", "Nightly", source},
            progress);
        if (c.changesTheFileRead && !kWritersHeldOff) {
            EXPECT_FALSE(outcome.ok) << c.name;
            EXPECT_EQ(outcome.error,
                      "Cannot read file \"" + source.toStdString() + "\": " + kChanged)
                << c.name;
            EXPECT_EQ(server.requestCount(), before) << c.name << ": sent";
        } else {
            EXPECT_TRUE(outcome.ok) << c.name << ": " << outcome.error;
            ASSERT_EQ(server.requestCount(), before + 1) << c.name;
            const std::optional<tavrel::test::RecordedRequest> request = server.lastRequest();
            ASSERT_EQ(request->parts.size(), 1u) << c.name;
            EXPECT_EQ(request->parts.front().content, Lines('0').toStdString())
                << c.name << ": not the file as it was opened";
        }
        if (kWritersHeldOff && c.changesTheFileRead) {
            EXPECT_FALSE(let) << c.name << ": a writer got in while the file was read";
        }
    }
}

}  // namespace
