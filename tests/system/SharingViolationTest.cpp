// On Windows another program can hold a file the run writes: open without sharing, or locked.
// The run then fails naming the file with its own words, never the system's, which blame no
// one the user could find, and never "another run", which the system cannot tell apart.
#include "CheckedFileWrite.h"
#include "FileError.h"
#include "FileTestSupport.h"
#include "TemporaryName.h"
#include "Wine.h"

#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "OtherProgramHandle.h"
#endif

namespace fs = std::filesystem;
using file_test::Names;
using file_test::ReadBytes;
using file_test::WriteBytes;
using tavrel::WriteMode;

namespace {

using SharingViolationTest = file_test::InFreshDir;

#ifdef _WIN32

using tavrel::test::OtherProgramHandle;

#endif

TEST_F(SharingViolationTest, AFileHeldByAnotherProgramIsInUseByAnotherProgram) {
#ifndef _WIN32
    GTEST_SKIP() << "Linux has no sharing modes or mandatory locks; a file that another run is "
                    "writing is covered by InterruptedWriteTest";
#else
    const DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const struct {
        const char* name;
        const char* target;  // the file the run writes
        fs::path held;       // the file the other program holds
        DWORD share;
        bool locked;
        WriteMode mode;
        const char* expected;
    } cases[] = {
        {"daily log open without sharing", "Log20261215.log", "Log20261215.log", 0, false,
         WriteMode::Append, "Cannot open file \"Log20261215.log\": in use by another program"},
        {"daily log locked", "Log20261215.log", "Log20261215.log", shareAll, true,
         WriteMode::Append, "Cannot write file \"Log20261215.log\": in use by another program"},
        {"copy open without sharing", "data.json", "data.json", 0, false, WriteMode::Replace,
         "Cannot replace file \"data.json\": in use by another program"},
    };
    for (const auto& c : cases) {
        if (c.locked && tavrel::test::runningUnderWine()) {
            std::cout << "[ SKIPPED  ] " << c.name
                      << ": Wine does not enforce byte-range locks on reads and writes\n";
            continue;
        }
        for (const auto& entry : fs::directory_iterator(Here())) {
            fs::remove(entry.path());
        }
        WriteBytes(c.target, "old\r\n");
        WriteBytes(c.held, "old\r\n");
        OtherProgramHandle other(c.held, GENERIC_READ | GENERIC_WRITE, c.share, c.locked);
        ASSERT_TRUE(other.IsOpen()) << c.name;

        try {
            tavrel::WriteFileChecked(QString::fromUtf8(c.target), c.mode, {"new\r\n"});
            ADD_FAILURE() << c.name << ": written";
        } catch (const tavrel::FileError& error) {
            EXPECT_STREQ(error.what(), c.expected) << c.name;
        }
        other.Close();
        EXPECT_EQ(ReadBytes(c.target), "old\r\n") << c.name;

        // Let go, the same write goes through.
        tavrel::WriteFileChecked(QString::fromUtf8(c.target), c.mode, {"new\r\n"});
        EXPECT_EQ(ReadBytes(c.target), c.mode == WriteMode::Append ? "old\r\nnew\r\n" : "new\r\n")
            << c.name;
    }
#endif
}

// A leftover temporary file that an indexer or an antivirus holds open never blocks a run: the
// replace goes through under a name of its own, and the held file is left to its holder.
TEST_F(SharingViolationTest, ALeftoverHeldByAnotherProgramDoesNotBlockAReplace) {
#ifndef _WIN32
    GTEST_SKIP() << "Linux has no sharing modes; its leftovers are covered by CheckedFileWriteTest";
#else
    const fs::path leftover = tavrel::TemporaryPathFor("data.json");
    WriteBytes("data.json", "old\r\n");
    WriteBytes(leftover, "left\r\n");
    OtherProgramHandle indexer(leftover, GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(indexer.IsOpen());
    tavrel::WriteFileChecked(QStringLiteral("data.json"), WriteMode::Replace, {"new\r\n"});
    EXPECT_EQ(ReadBytes("data.json"), "new\r\n");
    indexer.Close();
    EXPECT_EQ(Names(), (std::set<std::string>{"data.json", leftover.string()}));
#endif
}

// A program that holds the file a run replaces: one that lets it be deleted (an editor, a log
// viewer, another run that has just put its own file there) lets it be replaced too, and the
// replace goes through; one that does not is waited for a moment and then named as what it is,
// never as missing rights.
TEST_F(SharingViolationTest, AHolderThatSharesDeletionLetsTheFileBeReplaced) {
#ifndef _WIN32
    GTEST_SKIP() << "Linux has no sharing modes: a rename always replaces an open file";
#else
    const struct {
        const char* name;
        DWORD share;
        bool replaced;
    } cases[] = {
        {"deletion only", FILE_SHARE_DELETE, true},
        {"reading and deletion", FILE_SHARE_READ | FILE_SHARE_DELETE, true},
        {"everything", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
        {"reading only", FILE_SHARE_READ, false},
        {"reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE, false},
    };
    for (const auto& c : cases) {
        for (const char* target : {"TavrelResults.log", "data.json"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + target);
            WriteBytes(target, "old\r\n");
            OtherProgramHandle holder(target, GENERIC_READ, c.share);
            ASSERT_TRUE(holder.IsOpen());
            try {
                tavrel::WriteFileChecked(QString::fromUtf8(target), WriteMode::Replace,
                                         {"new\r\n"});
                EXPECT_TRUE(c.replaced) << "replaced";
                EXPECT_EQ(ReadBytes(target), "new\r\n");
            } catch (const tavrel::FileError& error) {
                EXPECT_FALSE(c.replaced) << error.what();
                EXPECT_EQ(std::string(error.what()), "Cannot replace file \"" +
                                                         std::string(target) +
                                                         "\": in use by another program");
                EXPECT_EQ(ReadBytes(target), "old\r\n");
            }
            holder.Close();
            // Nothing is left beside it once the holder has let go of the old file.
            EXPECT_EQ(Names(), (std::set<std::string>{target}));
            fs::remove(target);
        }
    }
#endif
}

// Several runs in one folder replacing the same files at once (as scheduled runs that start
// together do with the results file, and with the copy when they share a data file): every
// replace goes through, whole, and nothing is left beside the file.
TEST_F(SharingViolationTest, RunsReplacingOneFileAtOnceAllSucceed) {
    constexpr int kRuns = 4;
    constexpr int kReplaces = 60;
    std::atomic<int> failures{0};
    std::mutex mutex;
    std::string firstFailure;
    std::vector<std::thread> runs;
    for (int run = 0; run < kRuns; ++run) {
        runs.emplace_back([&, run] {
            for (int i = 0; i < kReplaces; ++i) {
                const std::string text =
                    "run " + std::to_string(run) + ", replace " + std::to_string(i) + "\r\n";
                for (const char* target : {"TavrelResults.log", "data.json"}) {
                    try {
                        tavrel::WriteFileChecked(QString::fromUtf8(target), WriteMode::Replace,
                                                 {text});
                    } catch (const tavrel::FileError& error) {
                        if (failures++ == 0) {
                            const std::lock_guard<std::mutex> lock(mutex);
                            firstFailure = error.what();
                        }
                    }
                }
            }
        });
    }
    for (std::thread& run : runs) {
        run.join();
    }
    EXPECT_EQ(failures.load(), 0) << "first: " << firstFailure;
    for (const char* target : {"TavrelResults.log", "data.json"}) {
        const std::string last = ReadBytes(target);
        EXPECT_TRUE(last.starts_with("run ") &&
                    last.ends_with(", replace " + std::to_string(kReplaces - 1) + "\r\n"))
            << target << ": " << last;
    }
    EXPECT_EQ(Names(), (std::set<std::string>{"TavrelResults.log", "data.json"}));
}

}  // namespace
