#include "CheckedFileWrite.h"
#include "FileError.h"
#include "FileTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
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

// A run of the stalled writer replacing "data.json" in the current directory, started as a
// scheduler starts a program: default signal actions, none blocked.
class StalledRun {
  public:
    explicit StalledRun(bool hangUpIgnored = false) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            close(pipeFds[1]);
            for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
                signal(signalNumber, SIG_DFL);
            }
            if (hangUpIgnored) {
                signal(SIGHUP, SIG_IGN);
            }
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execl(TAVREL_STALLED_WRITER, TAVREL_STALLED_WRITER, "data.json", nullptr);
            _exit(127);
        }
        close(pipeFds[1]);
        out_ = pipeFds[0];
    }
    ~StalledRun() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Wait();
        }
        if (out_ >= 0) {
            close(out_);
        }
    }

    // Waits until the run is in the middle of its write; false if it ended before.
    bool Stalled() {
        char byte = 0;
        return pid_ > 0 && out_ >= 0 && read(out_, &byte, 1) == 1;
    }
    void Send(int signalNumber) { kill(pid_, signalNumber); }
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

// Two runs replacing one file at the same moment: the second fails with a clear error rather
// than mixing its bytes with the first's, and the file stays whole.
TEST_F(InterruptedWriteTest, SecondRunOnTheSameFileFailsClearlyWhileTheFirstWrites) {
    WriteBytes("data.json", "old\r\n");
    StalledRun first;
    ASSERT_TRUE(first.Stalled());

    try {
        tavrel::WriteFileChecked("data.json", tavrel::WriteMode::Replace, {"second\r\n"});
        ADD_FAILURE() << "no FileError";
    } catch (const tavrel::FileError& error) {
        EXPECT_STREQ(
            error.what(),
            "Cannot create file \"data.json\": another run is writing it at the same time");
    }
    EXPECT_EQ(ReadBytes("data.json"), "old\r\n");

    first.Send(SIGTERM);
    EXPECT_EQ(first.Wait(), SIGTERM);
    tavrel::WriteFileChecked("data.json", tavrel::WriteMode::Replace, {"second\r\n"});
    EXPECT_EQ(ReadBytes("data.json"), "second\r\n");
    EXPECT_EQ(Names(), std::set<std::string>{"data.json"});
}

#else

TEST_F(InterruptedWriteTest, StopSignalRemovesTheTemporaryFileAndStillEndsTheRun) {
    GTEST_SKIP() << "Windows has no signals to send to a run; a killed task's leftover is "
                    "covered by CheckedFileWriteTest.NextWriteClearsWhatAKilledRunLeft";
}

#endif

}  // namespace
