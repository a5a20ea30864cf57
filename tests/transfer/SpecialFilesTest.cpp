// The transfers read regular files only: a FIFO, a device or a directory named as the data file
// fails at once, logged, with the file's name, and leaves nothing beside it.
#include <gtest/gtest.h>

#include <QDir>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "FileError.h"
#include "InTempDir.h"
#include "JsonFilePost.h"
#include "MultipartUpload.h"
#include "RecordingServer.h"

namespace {

namespace fs = std::filesystem;
using tavrel::test::RecordingServer;

constexpr auto kAtOnce = std::chrono::seconds(10);

class SpecialFiles : public InTempDir {
  protected:
    // Both transfers with the path as their data file: each must throw a FileError that names
    // the path and says what it is, log it, send nothing and write no copy.
    void expectRefused(const QString& file, const std::string& kind) {
        const QString url = QString::fromStdString(server.url("/"));
        const std::function<void()> transfers[] = {
            [&] {
                tavrel::PostJsonFile({url, "title", file}, {});
            },
            [&] {
                tavrel::UploadMultipart({url, "field", "title", file}, {});
            },
        };
        for (const auto& transfer : transfers) {
            const std::string error = errorWithin(transfer, file);
            const std::string expected =
                "Cannot open file \"" + file.toStdString() + "\": it is " + kind;
            EXPECT_EQ(error.rfind(expected, 0), 0u) << error;
            EXPECT_TRUE(error.ends_with("; nothing was sent")) << error;
            EXPECT_EQ(readFile(QStringLiteral("TavrelResults.log")).toStdString(),
                      "Something bad happened: " + error + "\r\n");
        }
        EXPECT_EQ(server.requestCount(), 0u);
    }

    // The error the transfer threw, "" when it threw none. It runs in a thread of its own so
    // that a transfer blocked in the open of a FIFO fails the test instead of hanging it: a
    // writer that comes and goes after the time limit lets the blocked open go on.
    static std::string errorWithin(const std::function<void()>& transfer, const QString& file) {
        auto done = std::async(std::launch::async, [&]() -> std::string {
            try {
                transfer();
            } catch (const tavrel::FileError& error) {
                return error.what();
            }
            return {};
        });
        if (done.wait_for(kAtOnce) == std::future_status::timeout) {
            ADD_FAILURE() << file.toStdString() << " blocked the transfer";
#ifndef _WIN32
            // Opened and closed at once: the blocked open returns, and its reads meet the end.
            ::close(::open(file.toLocal8Bit().constData(), O_RDWR));
#endif
        }
        return done.get();
    }

    RecordingServer server;
};

TEST_F(SpecialFiles, ADirectoryIsRefused) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder.txt"));
    expectRefused(path("folder.txt"), "a directory");
    EXPECT_FALSE(fs::exists(path("folder.json").toStdString()));
}

TEST_F(SpecialFiles, AFifoIsRefusedWithoutBlocking) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFOs in its file system";
#else
    const QString fifo = path("pipe.txt");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    expectRefused(fifo, "a FIFO");
    EXPECT_FALSE(fs::exists(path("pipe.json").toStdString()));
#endif
}

// A device reads without end (or nothing at all) and its copy would land in the device's folder.
TEST_F(SpecialFiles, ACharacterDeviceIsRefused) {
#ifdef _WIN32
    GTEST_SKIP() << "no device file with a POSIX name on Windows";
#else
    const bool copyWasThere = fs::exists("/dev/null.json");
    expectRefused(QStringLiteral("/dev/null"), "a character device");
    if (!copyWasThere && fs::exists("/dev/null.json")) {
        fs::remove("/dev/null.json");
        ADD_FAILURE() << "a copy was written beside /dev/null";
    }
#endif
}

// The check follows links: a link to a regular file is that file.
TEST_F(SpecialFiles, ALinkToARegularFileIsRead) {
#ifdef _WIN32
    GTEST_SKIP() << "MinGW's std::filesystem cannot make symbolic links on Windows";
#else
    writeFile("data.txt", "{\r\n}\r\n");
    fs::create_symlink("data.txt", path("link.txt").toStdString());
    const QString url = QString::fromStdString(server.url("/"));
    EXPECT_TRUE(tavrel::PostJsonFile({url, "title", path("link.txt")}, {}).ok);
    EXPECT_EQ(server.lastRequest()->body, "{}");
    EXPECT_TRUE(tavrel::UploadMultipart({url, "field", "title", path("link.txt")}, {}).ok);
    ASSERT_EQ(server.lastRequest()->parts.size(), 1u);
    EXPECT_EQ(server.lastRequest()->parts[0].content, "{\r\n}\r\n");
#endif
}

}  // namespace
