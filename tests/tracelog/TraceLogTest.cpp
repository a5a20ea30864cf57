#include "TraceClock.h"
#include "TraceLog.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace std::string_view_literals;

namespace {

const std::string kResults = "TavrelResults.log";

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string DailyLogName(const QDate& date) {
    return "Log" + date.toString(u"yyyyMMdd").toStdString() + ".log";
}

std::string Repeated(std::string_view text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

struct Entry {
    std::string title;
    std::string body;  // as written, after "<br>" became CR LF
};

// Runs every test in a fresh, empty current directory.
class TraceLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        previous_ = fs::current_path();
        fs::current_path(dir_.path().toStdString());
    }
    void TearDown() override {
        tavrel::seams::SetClock({});
        tavrel::seams::SetWriteHook({});
        fs::current_path(previous_);
    }

    // Calls TraceLog and remembers the stamps it may have written: one per second of the
    // call, so the check below is exact without depending on how long the call takes.
    void Log(std::string_view title, std::string_view body) {
        const QDateTime before = QDateTime::currentDateTime();
        tavrel::TraceLog(title, body);
        const QDateTime after = QDateTime::currentDateTime();
        const QLocale locale = QLocale::system();
        for (QDateTime t = before.addMSecs(-before.time().msec()); t <= after; t = t.addSecs(1)) {
            stamps_.insert((locale.toString(t.date(), QLocale::ShortFormat) + u' ' +
                            locale.toString(t.time(), QLocale::LongFormat))
                               .toStdString());
        }
        dates_.insert(DailyLogName(before.date()));
        dates_.insert(DailyLogName(after.date()));
    }

    // The one daily log the calls so far created.
    fs::path DailyLog() {
        std::vector<fs::path> logs;
        for (const auto& item : fs::directory_iterator(fs::current_path())) {
            const std::string name = item.path().filename().string();
            if (name != kResults) {
                logs.push_back(item.path().filename());
            }
        }
        EXPECT_EQ(logs.size(), 1u);
        if (logs.empty()) {
            return {};
        }
        EXPECT_TRUE(dates_.count(logs.front().string())) << logs.front();
        return logs.front();
    }

    void ExpectDailyLog(const std::vector<Entry>& entries) {
        const std::string log = ReadBytes(DailyLog());
        std::size_t at = 0;
        for (const Entry& entry : entries) {
            const auto lineEnd = log.find("\r\n", at);
            ASSERT_NE(lineEnd, std::string::npos) << log;
            const std::string stampLine = log.substr(at, lineEnd - at);
            const std::string dashes = " " + std::string(26, '-');
            ASSERT_TRUE(stampLine.ends_with(dashes)) << stampLine;
            const std::string stamp = stampLine.substr(0, stampLine.size() - dashes.size());
            EXPECT_TRUE(stamps_.count(stamp)) << "unexpected stamp: " << stamp;

            const std::string rest = "\r\n" + entry.title + "\r\n" + std::string(61, '-') + "\r\n" +
                                     entry.body + "\r\n\r\n";
            ASSERT_EQ(log.substr(lineEnd, rest.size()), rest);
            at = lineEnd + rest.size();
        }
        EXPECT_EQ(at, log.size()) << "trailing bytes: " << log.substr(at);
    }

    QTemporaryDir dir_;
    fs::path previous_;
    std::set<std::string> stamps_;
    std::set<std::string> dates_;
};

TEST_F(TraceLogTest, FirstEntryCreatesTheDailyLogAndTheNextIsAppended) {
    Log("Upload", "OK");
    ExpectDailyLog({{"Upload", "OK"}});
    EXPECT_EQ(ReadBytes(kResults), "OK\r\n");

    Log("Second", "done");
    ExpectDailyLog({{"Upload", "OK"}, {"Second", "done"}});
    EXPECT_EQ(ReadBytes(kResults), "done\r\n");
}

TEST_F(TraceLogTest, ThreeEntriesKeepAllInTheDailyLogAndOnlyTheLastBodyInResults) {
    Log("one", "first body, quite long");
    Log("two", "second");
    Log("three", "3");
    ExpectDailyLog({{"one", "first body, quite long"}, {"two", "second"}, {"three", "3"}});
    EXPECT_EQ(ReadBytes(kResults), "3\r\n");
}

TEST_F(TraceLogTest, BodiesAreWrittenInBothFiles) {
    struct Case {
        std::string title;
        std::string body;
        std::string written;
    };
    const Case cases[] = {
        {"br tag", "A<br>B", "A\r\nB"},
        {"capital tag kept", "A<BR>B<Br>", "A<BR>B<Br>"},
        {"tags in a row", "<br><br>x<br", "\r\n\r\nx<br"},
        {"", "", ""},
        {"multi-line body", "line1\r\nline2\nline3", "line1\r\nline2\nline3"},
        {"raw bytes", "N\0U\xff\xfeL<br>\xc3\xa9"s, "N\0U\xff\xfeL\r\n\xc3\xa9"s},
        {"title \xc3\xa9t\xc3\xa9", "x", "x"},
        // Large bodies go out in pieces: long stretches as they are, short ones gathered.
        {"long stretches between tags",
         std::string(200000, 'a') + "<br>" + std::string(65536, 'b') + "<br><br>c" +
             std::string(65535, 'd') + "<br>",
         std::string(200000, 'a') + "\r\n" + std::string(65536, 'b') + "\r\n\r\nc" +
             std::string(65535, 'd') + "\r\n"},
        {"many tags", Repeated("x<br>", 50000), Repeated("x\r\n", 50000)},
    };
    std::vector<Entry> entries;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Log(c.title, c.body);
        entries.push_back({c.title, c.written});
        EXPECT_EQ(ReadBytes(kResults), c.written + "\r\n");
    }
    ExpectDailyLog(entries);
}

// A message is one line of the entry whatever it holds: one that brings its own line breaks and
// hyphens cannot put an entry of its making in front of the real one.
TEST_F(TraceLogTest, ControlBytesInTheTitleAreEscapedSoItStaysOneLine) {
    const struct {
        std::string title;
        std::string written;
    } cases[] = {
        {"Nightly\r\n" + std::string(61, '-') + "\r\nOK\r\n",
         "Nightly\\r\\n" + std::string(61, '-') + "\\r\\nOK\\r\\n"},
        {"one\ntwo", "one\\ntwo"},
        {"bell\a esc\x1b[2J del\x7f", "bell\\a esc\\x1B[2J del\\x7F"},
        {"tab\tand C:\\path\\ \xc3\xa9t\xc3\xa9", "tab\tand C:\\path\\ \xc3\xa9t\xc3\xa9"},
    };
    std::vector<Entry> entries;
    for (const auto& c : cases) {
        Log(c.title, "Results: Bad Gateway - 502");
        entries.push_back({c.written, "Results: Bad Gateway - 502"});
    }
    ExpectDailyLog(entries);
}

// A body full of tags is gathered into a few large writes, not written a tag at a time; a large
// answer is remembered for a stop's entry in part only, so that it never costs its size twice.
TEST_F(TraceLogTest, ALargeBodyGoesOutInFewWritesAndIsRememberedInPart) {
    int writes = 0;
    tavrel::seams::SetWriteHook([&writes](std::size_t bytes) {
        ++writes;
        return bytes;
    });
    Log("tags", Repeated("x<br>", 50000));
    tavrel::seams::SetWriteHook({});
    EXPECT_LE(writes, 12) << "both files, 150,000 bytes each";

    const std::string large = std::string(2 << 20, 'z');
    Log("large", large);
    EXPECT_EQ(ReadBytes(kResults).size(), large.size() + 2);
    EXPECT_EQ(tavrel::ResultsWritten(),
              std::string(64 * 1024, 'z') + "\r\n[... 2097152 bytes in all]");
}

TEST_F(TraceLogTest, EmptyTitleAndBodyStillGiveFiveLines) {
    Log("", "");
    const std::string log = ReadBytes(DailyLog());
    const std::string afterStamp = "\r\n\r\n" + std::string(61, '-') + "\r\n\r\n\r\n";
    ASSERT_TRUE(log.ends_with(afterStamp)) << log;
    EXPECT_EQ(log.find("\r\n"), log.size() - afterStamp.size());
    EXPECT_EQ(ReadBytes(kResults), "\r\n");
}

std::string StampOf(const QDateTime& time) {
    const QLocale locale = QLocale::system();
    return (locale.toString(time.date(), QLocale::ShortFormat) + u' ' +
            locale.toString(time.time(), QLocale::LongFormat))
        .toStdString();
}

// Whatever stands at the daily log's name and keeps the entry out, the results file still gets
// this entry's body, so that it never shows an older run's answer, and the error names the log.
// A link there is refused and what it points to is neither written nor created.
TEST_F(TraceLogTest, DailyLogThatCannotTakeTheEntryStillLetsResultsBeReplaced) {
    const QDateTime now(QDate(2026, 12, 15), QTime(10, 0, 0));
    tavrel::seams::SetClock([now] { return now; });
    const std::string daily = DailyLogName(now.date());

    struct Case {
        const char* what;
        void (*plant)(const std::string& name);
    };
    const std::vector<Case> cases = {
        // A directory that carries a file's name cannot be opened as a file, even by root.
        {"directory", [](const std::string& name) { fs::create_directory(name); }},
#ifndef _WIN32
        {"link to a file",
         [](const std::string& name) {
             WriteBytes("precious", "keep me\r\n");
             fs::create_symlink("precious", name);
         }},
        {"link to nothing yet",
         [](const std::string& name) { fs::create_symlink("precious", name); }},
        {"pipe with no reader",
         [](const std::string& name) { ASSERT_EQ(mkfifo(name.c_str(), 0600), 0); }},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(kResults, "old results\r\n");
        c.plant(daily);
        const bool hadPrecious = fs::exists("precious");

        try {
            tavrel::TraceLog("title", "new body");
            ADD_FAILURE() << "no TraceLogError";
        } catch (const tavrel::TraceLogError& error) {
            EXPECT_NE(std::string(error.what()).find("\"" + daily + "\""), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(ReadBytes(kResults), "new body\r\n");
        EXPECT_EQ(fs::exists("precious"), hadPrecious);
        if (hadPrecious) {
            EXPECT_EQ(ReadBytes("precious"), "keep me\r\n");
        }
        fs::remove_all(daily);
        fs::remove("precious");
    }
}

// The day in the file name and the stamp come from one reading of the clock: an entry written
// as midnight passes lands whole on one day.
TEST_F(TraceLogTest, EntryAtMidnightNamesOneDayInFileAndStamp) {
    const QDateTime lastMoment(QDate(2026, 12, 31), QTime(23, 59, 59, 999));
    int readings = 0;
    tavrel::seams::SetClock([&] { return lastMoment.addMSecs(readings++); });

    tavrel::TraceLog("title", "body");

    const std::string log = ReadBytes(DailyLogName(lastMoment.date()));
    EXPECT_TRUE(log.starts_with(StampOf(lastMoment) + " -")) << log;
    EXPECT_FALSE(fs::exists(DailyLogName(lastMoment.date().addDays(1))));
}

// A disk that fills up in the middle of an entry: what reached the log is taken back, so the
// next entry starts on a line of its own, and the results file still gets the body.
TEST_F(TraceLogTest, EntryThatFailsPartWayIsCutBackWhole) {
    Log("first", "one");
    bool first = true;
    tavrel::seams::SetWriteHook([&first](std::size_t bytes) {
        return std::exchange(first, false) ? std::min<std::size_t>(bytes, 10) : bytes;
    });
    const QDate today = QDate::currentDate();
    try {
        Log("second", "lost");
        ADD_FAILURE() << "no TraceLogError";
    } catch (const tavrel::TraceLogError& error) {
        EXPECT_NE(std::string(error.what()).find("Log" + today.toString(u"yyyyMMdd").toStdString()),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(ReadBytes(kResults), "lost\r\n");

    tavrel::seams::SetWriteHook({});
    Log("third", "three");
    ExpectDailyLog({{"first", "one"}, {"third", "three"}});
}

// A disk too full for the new results file: the old answer must not stay to pass for this
// run's, so the file is emptied where it stands (which needs no room); the daily log, which
// could take the entry, has it.
TEST_F(TraceLogTest, ResultsFileThatCannotBeReplacedIsEmptiedNotLeftWithAnOlderAnswer) {
    Log("yesterday", "OK - 200 yesterday");
    int writes = 0;
    // The daily log's one write goes through; the results file's do not.
    tavrel::seams::SetWriteHook(
        [&writes](std::size_t bytes) -> std::size_t { return writes++ == 0 ? bytes : 0; });
    EXPECT_THROW(Log("tonight", "answer"), tavrel::TraceLogError);
    tavrel::seams::SetWriteHook({});
    EXPECT_EQ(ReadBytes(kResults), "");
    ExpectDailyLog({{"yesterday", "OK - 200 yesterday"}, {"tonight", "answer"}});
}

// Before each request the results file says a transfer started, to where (as masked by the
// caller) and that no answer has come yet: a run killed past all handling leaves that, never
// the previous night's answer.
TEST_F(TraceLogTest, TransferStartedLineReplacesTheOlderAnswer) {
    Log("yesterday", "OK - 200 yesterday");
    tavrel::MarkTransferStarted("https://****@host/sync");
    const std::string results = ReadBytes(kResults);
    EXPECT_TRUE(
        results.ends_with(" Transfer started to https://****@host/sync: no answer has "
                          "come yet.\r\n"))
        << results;
    EXPECT_EQ(results.find("yesterday"), std::string::npos);

    // It does not wait for the disk, which may be busy making a gigabyte durable: a flush
    // that would fail is never asked for.
    tavrel::seams::SetFlushHook([] { return std::make_error_code(std::errc::io_error); });
    tavrel::MarkTransferStarted("https://host/unflushed");
    tavrel::seams::SetFlushHook({});
    EXPECT_TRUE(
        ReadBytes(kResults).ends_with(" Transfer started to https://host/unflushed: no "
                                      "answer has come yet.\r\n"))
        << ReadBytes(kResults);

    tavrel::seams::SetWriteHook([](std::size_t) -> std::size_t { return 0; });
    tavrel::MarkTransferStarted("https://host/again");
    tavrel::seams::SetWriteHook({});
    EXPECT_EQ(ReadBytes(kResults), "") << "a full disk empties it rather than fail the run";
}

TEST_F(TraceLogTest, UnwritableResultsFileThrowsNamingIt) {
    fs::create_directory(kResults);
    try {
        tavrel::TraceLog("title", "body");
        FAIL() << "no TraceLogError";
    } catch (const tavrel::TraceLogError& error) {
        EXPECT_NE(std::string(error.what()).find(kResults), std::string::npos) << error.what();
    }
}

#ifdef _WIN32
// The stamp is the user's short date and long time exactly as Windows formats them (English
// settings: "12/15/2026 9:43:10 AM"), not a format of the program's own.
TEST_F(TraceLogTest, StampIsTheWindowsShortDateAndLongTime) {
    const QDateTime before = QDateTime::currentDateTime();
    tavrel::TraceLog("title", "body");
    const QDateTime after = QDateTime::currentDateTime();

    std::set<std::string> expected;
    for (QDateTime t = before.addMSecs(-before.time().msec()); t <= after; t = t.addSecs(1)) {
        SYSTEMTIME st{};
        st.wYear = static_cast<WORD>(t.date().year());
        st.wMonth = static_cast<WORD>(t.date().month());
        st.wDay = static_cast<WORD>(t.date().day());
        st.wDayOfWeek = static_cast<WORD>(t.date().dayOfWeek() % 7);
        st.wHour = static_cast<WORD>(t.time().hour());
        st.wMinute = static_cast<WORD>(t.time().minute());
        st.wSecond = static_cast<WORD>(t.time().second());
        wchar_t date[128];
        wchar_t time[128];
        ASSERT_GT(GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, 128,
                                  nullptr),
                  0);
        ASSERT_GT(GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &st, nullptr, time, 128), 0);
        expected.insert(
            (QString::fromWCharArray(date) + u' ' + QString::fromWCharArray(time)).toStdString());
    }

    const std::string log = ReadBytes(DailyLogName(after.date()));
    const std::string stamp = log.substr(0, log.find(" " + std::string(26, '-')));
    EXPECT_TRUE(expected.count(stamp)) << "stamp: " << stamp << ", Windows: " << *expected.begin();
}
#endif

TEST_F(TraceLogTest, ReadOnlyDirectoryThrowsAndChangesNothing) {
    WriteBytes(kResults, "old results\r\n");
    const fs::path here = fs::current_path();
    fs::permissions(here, fs::perms::owner_read | fs::perms::owner_exec);
    const bool stillWritable = std::ofstream(here / "probe").is_open();
    if (stillWritable) {
        fs::remove(here / "probe");
        fs::permissions(here, fs::perms::owner_all);
#ifdef _WIN32
        GTEST_SKIP() << "Windows ignores the read-only attribute of a folder";
#else
        GTEST_SKIP() << "permissions do not stop writes here (running as root?)";
#endif
    }

    EXPECT_THROW(tavrel::TraceLog("title", "body"), tavrel::TraceLogError);
    fs::permissions(here, fs::perms::owner_all);
    EXPECT_EQ(ReadBytes(kResults), "old results\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(here), fs::directory_iterator()), 1);
}

// The results file is replaced as a whole: a link standing at its name is replaced, and what it
// pointed to keeps its contents; no temporary file is left beside it.
TEST_F(TraceLogTest, ResultsFileReplacesALinkInsteadOfWritingThroughIt) {
    WriteBytes("elsewhere.txt", "keep me\r\n");
#ifdef _WIN32
    GTEST_SKIP() << "MinGW's std::filesystem cannot make symbolic links on Windows";
#endif
    fs::create_symlink("elsewhere.txt", kResults);

    tavrel::TraceLog("title", "new body");

    EXPECT_FALSE(fs::is_symlink(kResults));
    EXPECT_EQ(ReadBytes(kResults), "new body\r\n");
    EXPECT_EQ(ReadBytes("elsewhere.txt"), "keep me\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 3);
}

// Rights come only from a regular file at the name: a link to a set-user-id program must not
// make the results file executable.
TEST_F(TraceLogTest, ResultsFileNeverTakesRightsFromALinksTarget) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows files have no execute or set-user-id bits";
#else
    WriteBytes("program", "#!/bin/sh\n");
    const auto setUid = fs::perms::set_uid | fs::perms::owner_all | fs::perms::group_read |
                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions("program", setUid);
    fs::create_symlink("program", kResults);

    tavrel::TraceLog("title", "body");

    ASSERT_FALSE(fs::is_symlink(kResults));
    const fs::perms rights = fs::status(kResults).permissions();
    EXPECT_EQ(rights & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec |
                        fs::perms::set_uid | fs::perms::set_gid),
              fs::perms::none);
    EXPECT_EQ(fs::status("program").permissions() & fs::perms::mask, setUid);
    EXPECT_EQ(ReadBytes("program"), "#!/bin/sh\n");
#endif
}

// A replaced file keeps the read and write bits of the file it replaces and nothing more: an old
// results file that had execute or set-user-id bits gives a new one without them.
TEST_F(TraceLogTest, ReplacedResultsFileKeepsOnlyTheReadAndWriteBitsOfTheOldOne) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows files have a read-only attribute, not owner, group and other rights";
#else
    using P = fs::perms;
    const struct {
        P before;
        P after;
    } cases[] = {
        {P::owner_read | P::owner_write, P::owner_read | P::owner_write},
        {P::owner_read | P::owner_write | P::group_read,
         P::owner_read | P::owner_write | P::group_read},
        {P::all, P::owner_read | P::owner_write | P::group_read | P::group_write | P::others_read |
                     P::others_write},
        {P::set_uid | P::owner_all | P::group_read | P::group_exec,
         P::owner_read | P::owner_write | P::group_read},
    };
    for (const auto& c : cases) {
        WriteBytes(kResults, "old\r\n");
        fs::permissions(kResults, c.before);
        tavrel::TraceLog("title", "body");
        EXPECT_EQ(fs::status(kResults).permissions() & P::mask, c.after)
            << static_cast<int>(c.before);
    }
#endif
}

// A hard link at the daily log's name may be another user's file under a name this run writes:
// it is refused like a symbolic link, the file it shares stays as it was, and the results file
// still gets the entry.
TEST_F(TraceLogTest, AHardLinkAtTheDailyLogIsRefused) {
    const std::string daily = DailyLogName(QDate::currentDate());
    WriteBytes("victim.conf", "keep me\n");
    std::error_code error;
    fs::create_hard_link("victim.conf", daily, error);
    if (error) {
        GTEST_SKIP() << "no hard links here: " << error.message();
    }
    try {
        tavrel::TraceLog("title", "body");
        ADD_FAILURE() << "an entry was written through a hard link";
    } catch (const tavrel::TraceLogError& error) {
        EXPECT_STREQ(error.what(),
                     ("Cannot open file \"" + daily +
                      "\": the file at this name has other names (hard links) and is not "
                      "written through them")
                         .c_str());
    }
    EXPECT_EQ(ReadBytes("victim.conf"), "keep me\n");
    EXPECT_EQ(ReadBytes(kResults), "body\r\n");
}

}  // namespace
