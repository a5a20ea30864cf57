#include "CheckedFileWrite.h"
#include "FileError.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

using file_test::Names;
using file_test::ReadBytes;
using file_test::WriteBytes;

namespace {

using InterruptedWriteTest = file_test::InFreshDir;

#ifdef TAVREL_STALLED_WRITER

// A run of the stalled writer on `file` in the current directory (StalledWriter.cpp says what
// each mode does), started as a scheduler starts a program: default signal actions, none
// blocked.
class StalledRun {
  public:
    explicit StalledRun(bool hangUpIgnored = false, const char* mode = "replace",
                        const char* file = "data.json") {
        int pipeFds[2];
        int inFds[2];
        if (pipe(pipeFds) != 0 || pipe(inFds) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(pipeFds[1], STDOUT_FILENO);
            dup2(inFds[0], STDIN_FILENO);
            for (const int fd : {pipeFds[0], pipeFds[1], inFds[0], inFds[1]}) {
                close(fd);
            }
            for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
                signal(signalNumber, SIG_DFL);
            }
            if (hangUpIgnored) {
                signal(SIGHUP, SIG_IGN);
            }
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execl(TAVREL_STALLED_WRITER, TAVREL_STALLED_WRITER, file, mode, nullptr);
            _exit(127);
        }
        close(pipeFds[1]);
        close(inFds[0]);
        out_ = pipeFds[0];
        in_ = inFds[1];
    }
    ~StalledRun() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        for (const int fd : {out_, in_}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    // Waits until the run is in the middle of its write; false if it ended before.
    bool Stalled() {
        char byte = 0;
        return pid_ > 0 && out_ >= 0 && read(out_, &byte, 1) == 1;
    }
    void Send(int signalNumber) { kill(pid_, signalNumber); }
    // As a person at another terminal would: the run sees another sender than the test.
    void SendFromAnotherProcess(int signalNumber) {
        const pid_t sender = fork();
        if (sender == 0) {
            kill(pid_, signalNumber);
            _exit(0);
        }
        waitpid(sender, nullptr, 0);
    }
    // Lets a run that waits on its standard input go on.
    void Continue() { [[maybe_unused]] const ssize_t sent = write(in_, "c", 1); }
    // The signal that ended the run, or 0 if it was not ended by a signal.
    int Wait() {
        int status = 0;
        const pid_t ended = waitpid(pid_, &status, 0);
        pid_ = -1;
        return ended > 0 && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
};

// A run stopped in the middle of a write removes its temporary file and still ends by the
// signal, so that timeout reports 124 and a shell sees what stopped it.
TEST_F(InterruptedWriteTest, StopSignalRemovesTheTemporaryFileAndStillEndsTheRun) {
    struct Case {
        const char* what;
        bool hangUpIgnored;
        std::vector<int> sent;
        int endedBy;
    };
    const Case cases[] = {
        {"SIGTERM, as timeout sends", false, {SIGTERM}, SIGTERM},
        {"SIGINT", false, {SIGINT}, SIGINT},
        {"SIGHUP", false, {SIGHUP}, SIGHUP},
        {"SIGHUP that nohup ignores stays ignored", true, {SIGHUP, SIGTERM}, SIGTERM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes("data.json", "old\r\n");
        StalledRun run(c.hangUpIgnored);
        ASSERT_TRUE(run.Stalled());
        ASSERT_EQ(Names().size(), 2u) << "the temporary file is being written";

        for (const int signalNumber : c.sent) {
            run.Send(signalNumber);
        }
        EXPECT_EQ(run.Wait(), c.endedBy);
        EXPECT_EQ(Names(), std::set<std::string>{"data.json"});
        EXPECT_EQ(ReadBytes("data.json"), "old\r\n");
    }
}

// SIGKILL cannot be caught: each killed run may leave its temporary file, but always under the
// same name, and the next run removes it.
TEST_F(InterruptedWriteTest, KilledRunsLeaveAtMostOneFileThatTheNextRunClears) {
    WriteBytes("data.json", "old\r\n");
    std::set<std::string> afterFirstKill;
    for (int night = 0; night < 2; ++night) {
        StalledRun run;
        ASSERT_TRUE(run.Stalled());
        run.Send(SIGKILL);
        EXPECT_EQ(run.Wait(), SIGKILL);
        if (night == 0) {
            afterFirstKill = Names();
            EXPECT_LE(afterFirstKill.size(), 2u);
        } else {
            EXPECT_EQ(Names(), afterFirstKill);
        }
    }

    tavrel::WriteFileChecked("data.json", tavrel::WriteMode::Replace, {"new\r\n"});
    EXPECT_EQ(ReadBytes("data.json"), "new\r\n");
    EXPECT_EQ(Names(), std::set<std::string>{"data.json"});
}

// Two runs replacing one file at the same moment: the second is not held up by the first's
// temporary file, writes under a name of its own, and both end whole; the file holds whichever
// came last.
TEST_F(InterruptedWriteTest, SecondRunOnTheSameFileSucceedsWhileTheFirstWrites) {
    WriteBytes("data.json", "old\r\n");
    StalledRun first;
    ASSERT_TRUE(first.Stalled());

    tavrel::WriteFileChecked("data.json", tavrel::WriteMode::Replace, {"second\r\n"});
    EXPECT_EQ(ReadBytes("data.json"), "second\r\n");

    first.Send(SIGTERM);
    EXPECT_EQ(first.Wait(), SIGTERM);
    EXPECT_EQ(ReadBytes("data.json"), "second\r\n");
    EXPECT_EQ(Names(), std::set<std::string>{"data.json"});
}

// A run that takes stops as outcomes but hangs in a write: the signals that make up one stop
// (the same sender again, as timeout sends its pair) leave it be, while a later request from
// someone else (a person pressing Ctrl+C again) ends it at once, leaving no temporary file and
// the old file whole.
TEST_F(InterruptedWriteTest, ASecondStopEndsAHungRunAtOnce) {
    WriteBytes("data.json", "old\r\n");
    StalledRun run(false, "replace-stuck");
    ASSERT_TRUE(run.Stalled());
    run.Send(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    run.Send(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(Names().size(), 2u) << "one stop only asks the run to end";
    run.SendFromAnotherProcess(SIGINT);
    EXPECT_EQ(run.Wait(), SIGINT);
    EXPECT_EQ(ReadBytes("data.json"), "old\r\n");
    EXPECT_EQ(Names(), std::set<std::string>{"data.json"});
}

// Runs sharing the daily log take turns. One run's append fails half-way (a full disk) while
// another waits to append: the cut-back takes back the failed run's bytes only, and the other
// run's entry, appended once the lock is free, stays.
TEST_F(InterruptedWriteTest, AFailedAppendIsCutBackWithoutTakingAnotherRunsEntry) {
    WriteBytes("Log.log", "old\r\n");
    StalledRun failing(false, "append-then-fail", "Log.log");
    ASSERT_TRUE(failing.Stalled());

    std::thread other(
        [] { tavrel::WriteFileChecked("Log.log", tavrel::WriteMode::Append, {"other run\r\n"}); });
    // Long enough for an unserialised append to land between the failing run's bytes and its
    // cut-back.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    failing.Continue();
    EXPECT_EQ(failing.Wait(), 0);
    other.join();
    EXPECT_EQ(ReadBytes("Log.log"), "old\r\nother run\r\n");
}

// A stop that comes in the middle of an append, once stops are outcomes, lets the append end:
// the log holds the whole entry, and the run still ends by the signal.
TEST_F(InterruptedWriteTest, AStopDuringAnAppendLeavesTheWholeEntry) {
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        WriteBytes("Log.log", "old\r\n");
        StalledRun run(false, "append-as-outcome", "Log.log");
        ASSERT_TRUE(run.Stalled());
        run.Send(signalNumber);
        EXPECT_EQ(run.Wait(), signalNumber);
        EXPECT_EQ(ReadBytes("Log.log"), "old\r\nentry:" + std::string(2 << 20, 'x'))
            << strsignal(signalNumber);
    }
}

#else

TEST_F(InterruptedWriteTest, StopSignalRemovesTheTemporaryFileAndStillEndsTheRun) {
    GTEST_SKIP() << "Windows has no signals to send to a run; a killed task's leftover is "
                    "covered by CheckedFileWriteTest.NextWriteClearsWhatAKilledRunLeft";
}

#endif

}  // namespace
