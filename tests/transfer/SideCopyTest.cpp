// The one-line copy, written on a thread of its own while the data file is read and the body
// sent: the server gets exactly what the copy holds, and a copy that cannot be completed fails
// the run, in words that say whether the server had the body.
#include <gtest/gtest.h>

#include <QDir>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "FileError.h"
#include "InTempDir.h"
#include "JsonFilePost.h"
#include "JsonSourceReader.h"
#include "NativeFile.h"
#include "RecordingServer.h"
#include "StopRequest.h"

namespace {

using tavrel::TransferOutcome;
using tavrel::test::RecordingServer;

// Pretty-printed JSON records, lines ending in CR LF, of about `size` bytes.
QByteArray PrettyJson(qsizetype size) {
    QByteArray text = "[\r\n";
    for (int id = 0; text.size() < size; ++id) {
        text += "  {\r\n    \"id\": " + QByteArray::number(id) + ",\r\n    \"vin\": \"VF1" +
                QByteArray::number(id * 2654435761u) + "\"\r\n  },\r\n";
    }
    return text + "  {}\r\n]\r\n";
}

QByteArray WithoutBreaks(QByteArray text) {
    text.replace("\r", "").replace("\n", "");
    return text;
}

QByteArray Utf16LittleEndianWithMark(const QByteArray& ascii) {
    QByteArray wide = "\xFF\xFE";
    for (const char c : ascii) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

// What the system itself says about a full disk, as the program quotes it.
std::string DiskFullText() {
    const std::error_code full = tavrel::DiskFullError();
    return full.category() == std::system_category() ? qt_error_string(full.value()).toStdString()
                                                     : full.message();
}

class SideCopy : public InTempDir {
  protected:
    void TearDown() override {
        tavrel::seams::SetWriteHook({});
        tavrel::seams::SetBeforeEachRead({});
        InTempDir::TearDown();
    }
    QString url() const { return QString::fromStdString(server.url("/import")); }
    // Everything but the data file and the copy: the logs, and any temporary file left.
    QStringList others() const {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("data.txt"));
        names.removeAll(QStringLiteral("data.json"));
        names.removeIf([](const QString& name) { return name.startsWith(QLatin1String("Log")); });
        names.removeAll(QStringLiteral("TavrelResults.log"));
        return names;
    }

    RecordingServer server;
};

// Files of several megabytes, so that the copy is written block by block while the rest is
// still read: the body the server got, the copy less its CR LF and the text without its breaks
// are the same bytes, whatever the file's encoding.
TEST_F(SideCopy, TheServerGetsExactlyWhatTheCopyHolds) {
    const QByteArray pretty = PrettyJson(10 << 20);
    const struct {
        const char* name;
        QByteArray file;
        QByteArray body;
    } cases[] = {
        {"pretty-printed, CR LF", pretty, WithoutBreaks(pretty)},
        {"UTF-16 with a mark", Utf16LittleEndianWithMark(PrettyJson(6 << 20)),
         WithoutBreaks(PrettyJson(6 << 20))},
        {"one line", WithoutBreaks(pretty), WithoutBreaks(pretty)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        const QString source = writeFile(QStringLiteral("data.txt"), c.file);
        const TransferOutcome outcome = tavrel::PostJsonFile({url(), "title", source}, {});
        ASSERT_TRUE(outcome.ok) << outcome.error;
        ASSERT_EQ(server.requestCount(), 1u);
        const std::string got = server.lastRequest()->body;
        EXPECT_TRUE(got == c.body.toStdString()) << got.size() << " bytes, not " << c.body.size();
        EXPECT_TRUE(readFile(path(QStringLiteral("data.json"))) == c.body + "\r\n");
        EXPECT_EQ(others(), QStringList());
    }
}

// The disk fills up while the copy is written. Found before the read has ended, it fails the
// post before anything is sent, as a copy that cannot be written always has; found once the
// request is under way, it fails the run after the answer, saying the server answered. Either
// way the old copy stays, whole, and no temporary file is left.
TEST_F(SideCopy, ACopyThatCannotBeCompletedFailsTheRunAndSaysWhetherTheServerHadTheBody) {
    const std::thread::id mainThread = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    bool diskRefused = false;
    bool serverHasIt = false;
    server.setHandler([&](const tavrel::test::RecordedRequest&) {
        {
            const std::lock_guard lock(mutex);
            serverHasIt = true;
        }
        changed.notify_all();
        return tavrel::test::ScriptedResponse{200, {}, "stored"};
    });
    const auto waitFor = [&](const bool& flag) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return flag; });
    };
    const struct {
        const char* name;
        QByteArray file;
        bool refuseAfterTheRequest;
    } cases[] = {
        {"while the file is read", PrettyJson(9 << 20), false},
        {"while the request goes", PrettyJson(3000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        diskRefused = serverHasIt = false;
        writeFile(QStringLiteral("data.json"), "old copy\r\n");
        const QString source = writeFile(QStringLiteral("data.txt"), c.file);
        // The logs are written on the main thread; the copy alone meets the full disk.
        tavrel::seams::SetWriteHook([&](std::size_t bytes) -> std::size_t {
            if (std::this_thread::get_id() == mainThread) {
                return bytes;
            }
            if (c.refuseAfterTheRequest) {
                EXPECT_TRUE(waitFor(serverHasIt));
            }
            {
                const std::lock_guard lock(mutex);
                diskRefused = true;
            }
            changed.notify_all();
            return 0;
        });
        if (!c.refuseAfterTheRequest) {
            // Half way through the file (the copy's first block handed over long before), the
            // rest is read only once the copy has failed and let go of its file.
            tavrel::seams::SetBeforeEachRead([&, pieces = 0]() mutable {
                if (++pieces == 20) {
                    EXPECT_TRUE(waitFor(diskRefused));
                    for (int i = 0; i < 2000 && !others().filter(".tmp").isEmpty(); ++i) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    }
                }
            });
        }
        bool shown = false;
        tavrel::JsonPostDisplay display;
        display.sourceRead = [&](const tavrel::JsonSource&) { shown = true; };
        std::string error;
        bool thrown = false;
        try {
            const TransferOutcome outcome = tavrel::PostJsonFile({url(), "title", source}, display);
            EXPECT_FALSE(outcome.ok);
            error = outcome.error;
        } catch (const tavrel::FileError& failure) {
            thrown = true;
            error = failure.what();
        }
        tavrel::seams::SetWriteHook({});
        tavrel::seams::SetBeforeEachRead({});
        EXPECT_TRUE(diskRefused);
        EXPECT_TRUE(shown) << "the text is shown before the copy's failure is told";
        EXPECT_EQ(thrown, !c.refuseAfterTheRequest);
        EXPECT_EQ(server.requestCount(), c.refuseAfterTheRequest ? 1u : 0u);
        EXPECT_NE(error.find("data.json\": " + DiskFullText()), std::string::npos) << error;
        // The words say whether the server had the body.
        EXPECT_TRUE(
            error.ends_with(c.refuseAfterTheRequest ? "do not send it again" : "nothing was sent"))
            << error;
        EXPECT_EQ(error.starts_with("the server answered 200 OK, then: Cannot write file \""),
                  c.refuseAfterTheRequest)
            << error;
        EXPECT_EQ(readFile(path(QStringLiteral("data.json"))), "old copy\r\n");
        EXPECT_EQ(others(), QStringList());
    }
}

// A stop before the request gives the copy up: the old one stays and no temporary file is
// left, whether the stop came while the file was read or just after. Once the request has
// started the server may have the whole body, so the copy is finished before the post returns.
TEST_F(SideCopy, AStopGivesTheCopyUpUntilTheRequestHasStarted) {
    const QByteArray text = PrettyJson(6 << 20);
    const struct {
        const char* name;
        bool whileRead;
        bool onceRead;
        bool duringRequest;
    } cases[] = {
        {"while the file is read", true, false, false},
        {"once the file is read", false, true, false},
        {"during the request", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(QStringLiteral("data.json"), "old copy\r\n");
        const QString source = writeFile(QStringLiteral("data.txt"), text);
        tavrel::seams::SetBeforeEachRead([&, pieces = 0]() mutable {
            if (c.whileRead && ++pieces == 20) {
                tavrel::RequestStop("SIGTERM");
            }
        });
        server.setHandler([&](const tavrel::test::RecordedRequest&) {
            if (c.duringRequest) {
                tavrel::RequestStop("SIGTERM");
                // Were the request not abandoned, this answer would come.
                std::this_thread::sleep_for(std::chrono::seconds(3));
            }
            return tavrel::test::ScriptedResponse{200, {}, "stored"};
        });
        tavrel::JsonPostDisplay display;
        display.sourceRead = [&](const tavrel::JsonSource&) {
            if (c.onceRead) {
                tavrel::RequestStop("SIGTERM");
            }
        };
        bool stopped = false;
        try {
            stopped = tavrel::PostJsonFile({url(), "title", source}, display).stopped;
        } catch (const tavrel::StopError&) {
            stopped = true;
        }
        tavrel::seams::ClearStopRequest();
        EXPECT_TRUE(stopped);
        EXPECT_EQ(readFile(path(QStringLiteral("data.json"))),
                  c.duringRequest ? WithoutBreaks(text) + "\r\n" : QByteArray("old copy\r\n"));
        EXPECT_EQ(others(), QStringList());
    }
}

}  // namespace
