#include "CheckedFileWrite.h"
#include "FileError.h"
#include "FileTestSupport.h"
#include "NativeFile.h"
#include "TemporaryName.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#endif

namespace fs = std::filesystem;
using file_test::Names;
using file_test::ReadBytes;
using file_test::WriteBytes;
using tavrel::WriteMode;

namespace {

QString Q(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

fs::path FromUtf8(const std::string& name) {
    return std::u8string(name.begin(), name.end());
}

std::string Utf8Name(const fs::path& path) {
    const std::u8string name = path.filename().u8string();
    return {name.begin(), name.end()};
}

// What the system itself says about a full disk.
std::string DiskFullText() {
#ifdef _WIN32
    return qt_error_string(ERROR_DISK_FULL).toStdString();
#else
    return qt_error_string(ENOSPC).toStdString();
#endif
}

// Throws what WriteFileChecked throws, or fails the test when it throws nothing.
std::string ErrorOf(const std::string& name, WriteMode mode, const std::string& bytes) {
    try {
        tavrel::WriteFileChecked(Q(name), mode, {bytes});
    } catch (const tavrel::FileError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no FileError for " << name;
    return {};
}

using CheckedFileWriteTest = file_test::InFreshDir;

// A disk that fills up in the middle of a write: the error names the file the caller gave (never
// the temporary one) with the system's own reason, and the file is as it was before.
TEST_F(CheckedFileWriteTest, FullDiskNamesTheFileAndLeavesItAsItWas) {
    struct Case {
        const char* what;
        std::string name;
        WriteMode mode;
        std::size_t bytesTheDiskTakes;
    };
    const Case cases[] = {
        {"replace, nothing fits", "data.json", WriteMode::Replace, 0},
        {"replace, part fits", "data.json", WriteMode::Replace, 7},
        {"append, nothing fits", "Log20261215.log", WriteMode::Append, 0},
        {"append, part fits", "Log20261215.log", WriteMode::Append, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(c.name, "old line\r\n");
        std::size_t budget = c.bytesTheDiskTakes;
        tavrel::seams::SetWriteHook([&budget](std::size_t bytes) {
            const std::size_t taken = std::min(bytes, budget);
            budget -= taken;
            return taken;
        });

        const std::string error = ErrorOf(c.name, c.mode, "a new line that does not fit\r\n");
        tavrel::seams::SetWriteHook({});

        EXPECT_EQ(error, "Cannot write file \"" + c.name + "\": " + DiskFullText());
#ifndef _WIN32
        EXPECT_TRUE(error.ends_with(": No space left on device")) << error;
#endif
        EXPECT_EQ(ReadBytes(c.name), "old line\r\n");
        EXPECT_EQ(Names(), std::set<std::string>{c.name});
        fs::remove(c.name);
    }
}

// After the rename the folder is synced, so that a power cut cannot bring back the old file
// (and the temporary one beside it): the sync sees the new file at its name and nothing else.
// A write that does not wait for the disk does not sync either, and a sync the disk fails fails
// the write, with the new file in place.
TEST_F(CheckedFileWriteTest, TheNewNameIsMadeDurableAfterTheRename) {
    struct Seen {
        std::string content;
        std::set<std::string> names;
    };
    std::vector<Seen> seen;
    std::error_code syncError;
    tavrel::seams::SetFolderSyncHook([&] {
        seen.push_back({ReadBytes("data.json"), Names()});
        return syncError;
    });
    WriteBytes("data.json", "old\r\n");

    tavrel::WriteFileChecked(Q("data.json"), WriteMode::Replace, {"new", "\r\n"});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].content, "new\r\n");
    EXPECT_EQ(seen[0].names, std::set<std::string>{"data.json"});

    tavrel::WriteFileChecked(Q("data.json"), WriteMode::ReplaceWithoutWaiting, {"note\r\n"});
    EXPECT_EQ(seen.size(), 1u);

    {
        const tavrel::Folder here = tavrel::Folder::Open(Here(), syncError);
        ASSERT_FALSE(syncError);
        tavrel::BackgroundReplace copy(here, "data.json", Q("data.json"), {});
        copy.Append("copy\r\n");
        copy.Start();
        copy.Finish();
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].content, "copy\r\n");

    syncError = std::make_error_code(std::errc::io_error);
    EXPECT_EQ(ErrorOf("data.json", WriteMode::Replace, "last\r\n"),
              "Cannot replace file \"data.json\": " + syncError.message());
    tavrel::seams::SetFolderSyncHook({});
    EXPECT_EQ(ReadBytes("data.json"), "last\r\n");
    EXPECT_EQ(Names(), std::set<std::string>{"data.json"});
}

// The temporary name must stay legal wherever the target's name is: 255 bytes at most.
TEST_F(CheckedFileWriteTest, NamesUpToTheLongestLegalOneCanBeReplaced) {
    const std::string e = "\xc3\xa9";  // two bytes in UTF-8, one unit in UTF-16
    std::string accented;
    for (int i = 0; i < 126; ++i) {
        accented += e;
    }
    const std::vector<std::string> names = {
        std::string(238, 'a') + ".json",  // 243 bytes
        std::string(245, 'b') + ".json",  // 250 bytes
        std::string(250, 'c') + ".json",  // 255 bytes
        accented + "abc",                 // 255 bytes, characters that must not be cut in two
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        ASSERT_NO_THROW(tavrel::WriteFileChecked(Q(name), WriteMode::Replace, {"one line\r\n"}));
        ASSERT_NO_THROW(tavrel::WriteFileChecked(Q(name), WriteMode::Replace, {"next\r\n"}));
        EXPECT_EQ(ReadBytes(FromUtf8(name)), "next\r\n");
        EXPECT_EQ(Names(), std::set<std::string>{name});
        fs::remove(FromUtf8(name));
    }
}

TEST_F(CheckedFileWriteTest, TemporaryNameIsFixedLegalAndDistinctPerTarget) {
    const std::string longA = std::string(254, 'x') + "a";
    const std::string longB = std::string(254, 'x') + "b";
    const std::string cutInside = std::string(241, 'x') + "\xc3\xa9" + std::string(12, 'y');
    for (const std::string& name : {std::string("data.json"), longA, longB, cutInside}) {
        SCOPED_TRACE(name);
        const fs::path target = fs::path("folder") / FromUtf8(name);
        const fs::path temporary = tavrel::TemporaryPathFor(target);
        EXPECT_EQ(temporary, tavrel::TemporaryPathFor(target)) << "must not change between runs";
        EXPECT_EQ(temporary.parent_path(), target.parent_path());
        const std::string tempName = Utf8Name(temporary);
        EXPECT_LE(tempName.size(), 255u);
        EXPECT_NE(tempName, name);
        EXPECT_FALSE(QString::fromUtf8(tempName).contains(QChar::ReplacementCharacter))
            << "a character was cut in two";
    }
    EXPECT_TRUE(Utf8Name(tavrel::TemporaryPathFor("data.json")).starts_with("data.json"));
    EXPECT_NE(tavrel::TemporaryPathFor(fs::path(longA)), tavrel::TemporaryPathFor(fs::path(longB)));
}

// Whatever a killed run left at the temporary name is removed or reused by the next write, and
// a link planted there is not followed.
TEST_F(CheckedFileWriteTest, NextWriteClearsWhatAKilledRunLeft) {
    const fs::path leftover = tavrel::TemporaryPathFor("data.json");
    WriteBytes("outside.txt", "keep me");

    WriteBytes(leftover, std::string(100000, 'z'));
    tavrel::WriteFileChecked("data.json", WriteMode::Replace, {"fresh\r\n"});
    EXPECT_EQ(ReadBytes("data.json"), "fresh\r\n");
    EXPECT_EQ(Names(), (std::set<std::string>{"data.json", "outside.txt"}));

#ifdef _WIN32
    GTEST_SKIP() << "MinGW's std::filesystem cannot make symbolic links on Windows";
#endif
    fs::create_symlink("outside.txt", leftover);
    tavrel::WriteFileChecked("data.json", WriteMode::Replace, {"again\r\n"});
    EXPECT_EQ(ReadBytes("data.json"), "again\r\n");
    EXPECT_EQ(ReadBytes("outside.txt"), "keep me");
    EXPECT_EQ(Names(), (std::set<std::string>{"data.json", "outside.txt"}));
}

// Whatever stands at the fixed temporary name and cannot be cleared never makes a replace fail:
// the write goes under a name of its own, and only the target and what stood there remain.
TEST_F(CheckedFileWriteTest, NothingAtTheTemporaryNameBlocksAReplace) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFOs or advisory locks; its held files are tested apart";
#else
    const fs::path leftover = tavrel::TemporaryPathFor("data.json");
    const struct {
        const char* name;
        std::function<void()> plant;
        bool locked;
    } cases[] = {
        {"a folder", [&] { fs::create_directory(leftover); }, false},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(leftover.c_str(), 0600), 0); }, false},
        {"a file another process holds locked", [&] { WriteBytes(leftover, "theirs"); }, true},
    };
    for (const auto& c : cases) {
        c.plant();
        // A lock taken through another open file, as another process takes it, even read-only.
        const int held = c.locked ? open(leftover.c_str(), O_RDONLY) : -1;
        if (c.locked) {
            ASSERT_EQ(flock(held, LOCK_EX), 0);
        }
        tavrel::WriteFileChecked("data.json", WriteMode::Replace, {c.name});
        EXPECT_EQ(ReadBytes("data.json"), c.name) << c.name;
        EXPECT_EQ(Names(), (std::set<std::string>{"data.json", leftover.string()})) << c.name;
        if (held >= 0) {
            close(held);
        }
        fs::remove_all(leftover);
    }
#endif
}

// Large replacements go around the system's cache in whole blocks and the rest through it:
// every size and split between the pieces comes out byte for byte, also when a piece starts
// where no block does.
TEST_F(CheckedFileWriteTest, LargeReplacementsArriveByteForByte) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    // Bytes that differ from one block to the next, so that a block written twice, skipped or
    // shifted shows.
    const auto pattern = [](std::size_t size, unsigned salt) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) {
            bytes[i] = static_cast<char>((i * 131 + i / 4096 * 7 + salt) & 0xFF);
        }
        return bytes;
    };
    const struct {
        const char* what;
        std::string first;
        std::string second;
    } cases[] = {
        {"just below the size worth a direct write", pattern(4 * kMiB - 1, 1), "\r\n"},
        {"whole blocks only", pattern(4 * kMiB, 2), "\r\n"},
        {"whole blocks and one byte", pattern(4 * kMiB + 1, 3), "\r\n"},
        {"several buffers and a part block", pattern(9 * kMiB + 4095, 4), "\r\n"},
        {"a large piece that starts inside a block", "{", pattern(5 * kMiB + 17, 5)},
        {"two large pieces", pattern(4 * kMiB + 100, 6), pattern(6 * kMiB, 7)},
    };
    for (const auto& c : cases) {
        const std::string expected = c.first + c.second;
        WriteBytes("data.json", "old\r\n");
        tavrel::WriteFileChecked("data.json", WriteMode::Replace, {c.first, c.second});
        const std::string written = ReadBytes("data.json");
        ASSERT_EQ(written.size(), expected.size()) << c.what;
        EXPECT_TRUE(written == expected)
            << c.what << ": first difference at byte "
            << std::mismatch(written.begin(), written.end(), expected.begin()).first -
                   written.begin();
        EXPECT_EQ(Names(), std::set<std::string>{"data.json"}) << c.what;
    }
}

// On Linux the whole blocks of a large replacement never enter the system's cache, where
// copying a gigabyte costs more than the disk takes to write it; the part block at the end does.
TEST_F(CheckedFileWriteTest, LargeReplacementsStayOutOfTheCache) {
#if !defined(__linux__)
    GTEST_SKIP() << "Linux only: elsewhere the cache is kept";
#else
    // A file system in memory keeps every file in the cache, direct writes included.
    struct statfs here {};
    if (statfs(".", &here) == 0 && (here.f_type == TMPFS_MAGIC || here.f_type == RAMFS_MAGIC)) {
        GTEST_SKIP() << "this folder is in memory (tmpfs or ramfs)";
    }
    const int probe = open("probe", O_WRONLY | O_CREAT | O_DIRECT, 0600);
    if (probe < 0) {
        GTEST_SKIP() << "this folder's file system takes no direct writes: "
                     << std::strerror(errno);
    }
    close(probe);
    fs::remove("probe");

    const std::size_t size = (std::size_t{9} << 20) + 100;
    tavrel::WriteFileChecked("data.json", WriteMode::Replace, {std::string(size, 'd'), "\r\n"});
    ASSERT_EQ(fs::file_size("data.json"), size + 2);
    const int fd = open("data.json", O_RDONLY);
    ASSERT_GE(fd, 0);
    void* map = mmap(nullptr, size + 2, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    ASSERT_NE(map, MAP_FAILED);
    const long page = sysconf(_SC_PAGESIZE);
    std::vector<unsigned char> resident((size + 2 + page - 1) / page);
    ASSERT_EQ(mincore(map, size + 2, resident.data()), 0) << std::strerror(errno);
    munmap(map, size + 2);
    const auto cached = std::count_if(resident.begin(), resident.end(),
                                      [](unsigned char r) { return (r & 1) != 0; });
    EXPECT_LE(cached, 2) << "of " << resident.size() << " pages, only the part block at the end";
#endif
}

#ifndef _WIN32
// A small file system of its own, unmounted when the test ends.
class SmallDisk {
  public:
    explicit SmallDisk(const fs::path& at) : at_(at) {
        fs::create_directory(at_);
        if (mount("tmpfs", at_.c_str(), "tmpfs", 0, "size=64k") != 0) {
            reason_ = std::strerror(errno);
        }
    }
    ~SmallDisk() {
        if (reason_.empty()) {
            umount2(at_.c_str(), MNT_DETACH);
        }
    }
    // Empty when mounted, else why not.
    const std::string& Reason() const { return reason_; }

  private:
    fs::path at_;
    std::string reason_;
};

// Takes every free block, so that the next write runs out of space.
void FillUp(const fs::path& filler) {
    std::FILE* file = std::fopen(filler.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::setvbuf(file, nullptr, _IONBF, 0);
    const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), file) == block.size()) {
    }
    std::fclose(file);
}
#endif

// A real full disk, where the write fails part-way with the system's own error.
TEST_F(CheckedFileWriteTest, RealFullDiskGivesTheSystemsReason) {
#ifdef _WIN32
    GTEST_SKIP() << "needs a small tmpfs, which only Linux can mount here";
#else
    const SmallDisk disk(Here() / "small");
    if (!disk.Reason().empty()) {
        GTEST_SKIP() << "cannot mount a small tmpfs (needs root and mount rights): "
                     << disk.Reason();
    }
    fs::current_path(Here() / "small");

    WriteBytes("data.json", "old\r\n");
    // A small write, and one large enough to go around the cache.
    for (const std::size_t size : {std::size_t{200000}, std::size_t{5} << 20}) {
        EXPECT_EQ(ErrorOf("data.json", WriteMode::Replace, std::string(size, 'j')),
                  "Cannot write file \"data.json\": No space left on device")
            << size;
        EXPECT_EQ(ReadBytes("data.json"), "old\r\n") << size;
    }
    EXPECT_EQ(Names(), std::set<std::string>{"data.json"});

    WriteBytes("Log20261215.log", "first entry\r\n");
    FillUp("filler");
    EXPECT_EQ(ErrorOf("Log20261215.log", WriteMode::Append, std::string(10000, 'l')),
              "Cannot write file \"Log20261215.log\": No space left on device");
    EXPECT_EQ(ReadBytes("Log20261215.log"), "first entry\r\n");

    fs::current_path(Here());
#endif
}

// A copy written while its bytes are still being made: pieces of every size, whole blocks of
// the writer's and a part block among them, come out whole and in order, the old file standing
// until the end; once taken, the caller's memory is its own again. Abandoned, or dropped before
// Start, it leaves the old file and no temporary one.
TEST_F(CheckedFileWriteTest, ABackgroundReplaceWritesWhatComesAndOnlyOnceWhole) {
    std::string bytes(9 * 1024 * 1024 + 123, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    }
    const struct {
        const char* name;
        bool start;
        bool abandon;
    } cases[] = {
        {"finished", true, false},
        {"abandoned", false, true},
        {"dropped before Start", false, false},
    };
    std::error_code error;
    const tavrel::Folder here = tavrel::Folder::Open(Here(), error);
    ASSERT_FALSE(error);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes("data.json", "old\r\n");
        std::string scratch = bytes;
        {
            tavrel::BackgroundReplace copy(here, "data.json", Q("data.json"), {});
            std::size_t from = 0;
            for (const std::size_t size : {std::size_t{1}, std::size_t{4095}, std::size_t{5} << 20,
                                           std::size_t{3000}, std::size_t{2} << 20}) {
                copy.Append(std::string_view(scratch).substr(from, size));
                from += size;
            }
            copy.WaitUntilTaken();
            // Taken: whatever the caller now does with its memory is not written.
            std::fill(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(from), '#');
            copy.Append(std::string_view(bytes).substr(from));
            EXPECT_EQ(ReadBytes("data.json"), "old\r\n");
            if (c.abandon) {
                copy.Abandon();
                EXPECT_EQ(Names(), std::set<std::string>{"data.json"});
            }
            if (c.start) {
                copy.Start();
                copy.Finish();
            }
        }
        EXPECT_EQ(ReadBytes("data.json") == bytes, c.start);
        if (!c.start) {
            EXPECT_EQ(ReadBytes("data.json"), "old\r\n");
        }
        EXPECT_EQ(Names(), std::set<std::string>{"data.json"});
    }
}

// A disk that fills up while the copy is written: the failure is known as soon as the write
// failed, before the caller has said it is done, and again at Finish; whatever comes after is
// not written, and the old file stays with no temporary file beside it.
TEST_F(CheckedFileWriteTest, ABackgroundReplaceOnAFullDiskFailsAndKeepsTheOldFile) {
    WriteBytes("data.json", "old\r\n");
    std::error_code error;
    const tavrel::Folder here = tavrel::Folder::Open(Here(), error);
    ASSERT_FALSE(error);
    std::size_t budget = 5 << 20;
    tavrel::seams::SetWriteHook([&budget](std::size_t bytes) {
        const std::size_t taken = std::min(bytes, budget);
        budget -= taken;
        return taken;
    });
    const std::string bytes(9 << 20, 'x');
    tavrel::BackgroundReplace copy(here, "data.json", Q("data.json"), {});
    copy.Append(bytes);
    copy.WaitUntilTaken();
    const std::string expected = "Cannot write file \"data.json\": " + DiskFullText();
    try {
        copy.ThrowIfFailed();
        ADD_FAILURE() << "the failed write was not told before Start";
    } catch (const tavrel::FileError& failure) {
        EXPECT_EQ(failure.what(), expected);
    }
    copy.Append("more");
    try {
        copy.Finish();
        ADD_FAILURE() << "Finish did not fail";
    } catch (const tavrel::FileError& failure) {
        EXPECT_EQ(failure.what(), expected);
    }
    tavrel::seams::SetWriteHook({});
    EXPECT_EQ(ReadBytes("data.json"), "old\r\n");
    EXPECT_EQ(Names(), std::set<std::string>{"data.json"});
}

}  // namespace
