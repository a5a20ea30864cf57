// Stops at the moments the world picks, in the program run as a process of its own with
// stand-ins for its moments (seamed_program.cpp): during a long read, under timeout, in pairs,
// in the last moments before the process ends, with a log that refuses the entry or whose lock
// another process holds, and a kill while the data file is read. Runs of a test go in parallel.
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <limits>
#include <memory>
#include <vector>

#include "LoopbackPort.h"
#include "RecordingServer.h"
#include "WindowTestSupport.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#endif

namespace {

using tavrel::test::ClosedLoopbackPort;
using tavrel::test::RecordedRequest;
using tavrel::test::RecordingServer;
using tavrel::test::ScriptedResponse;

const char* const kBefore = " before the transfer: nothing was sent";
const char* const kDuring =
    " during the transfer: the whole request was sent and no answer had come; the server may "
    "have all of it";
// Followed by the outcome it leaves standing, which the entry names.
const char* const kAfter = " after the transfer had ended; its outcome stands: ";
const char* const kAnswerOk = "the answer \"answer OK\"";

// One run of the seamed program in a folder of its own.
class SeamedRun {
  public:
    SeamedRun() { process_->setProcessChannelMode(QProcess::SeparateChannels); }

    QString path(const QString& name) const { return dir_.filePath(name); }
    QByteArray read(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void write(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // A data file of `mb` MiB (sparse: written in no time, read piece by piece all the same).
    QString dataFile(int mb) const {
        QFile file(path(QStringLiteral("export.txt")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(qint64{mb} << 20));
        return file.fileName();
    }

    // `seams` as seamed_program.cpp reads them; `before` runs the program under another one
    // (timeout and its arguments).
    // On the display of DISPLAY, with its real boxes, when onDisplay; headless otherwise.
    void start(const QString& seams, const QStringList& arguments, const QStringList& before = {},
               bool onDisplay = false) {
        process_->setWorkingDirectory(dir_.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (onDisplay) {
            env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        env.insert(QStringLiteral("TAVREL_TEST_SEAMS"), seams);
        process_->setProcessEnvironment(env);
        if (before.isEmpty()) {
            process_->start(SeamedProgramPath(), arguments);
        } else {
            process_->start(before.front(),
                            before.mid(1) + QStringList{SeamedProgramPath()} + arguments);
        }
    }
    // Waits until the program has said `what` on standard error; false after `ms`.
    bool waitForSaid(const char* what, int ms = 20000) {
        QElapsedTimer clock;
        clock.start();
        while (!errors_.contains(what)) {
            if (clock.elapsed() > ms || process_->state() == QProcess::NotRunning) {
                return false;
            }
            process_->waitForReadyRead(50);
            errors_ += process_->readAllStandardError();
        }
        return true;
    }
    bool finish(int ms = 30000) {
        // One that ended while its output was read is finished already.
        const bool ended =
            process_->state() == QProcess::NotRunning || process_->waitForFinished(ms);
        errors_ += process_->readAllStandardError();
        return ended;
    }
    QProcess& process() { return *process_; }
    const QByteArray& errors() const { return errors_; }
    bool valid() const { return dir_.isValid(); }

  private:
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_ = std::make_unique<QProcess>();
    QByteArray errors_;
};

// Killed past all handling (SIGKILL; TerminateProcess on Windows, as taskkill /F and a task's
// time limit do) while the data file is read: the results file says when the run started and
// that nothing was sent, never the previous night's answer.
TEST(StopMoments, AKillWhileTheFileIsReadLeavesTheRunStartedLine) {
    ClosedLoopbackPort closed;
    SeamedRun run;
    ASSERT_TRUE(run.valid());
    run.write(QStringLiteral("TavrelResults.log"), "Results: OK - 200\r\n");
    run.start(
        QStringLiteral("tick-ms=5 read-piece-ms=100"),
        {QStringLiteral("http://127.0.0.1:%1/x").arg(closed.port()), "Nightly", run.dataFile(16)});
    ASSERT_TRUE(run.waitForSaid("reading")) << run.errors().toStdString();
    run.process().kill();
    ASSERT_TRUE(run.finish(10000));
    const QByteArray results = run.read(QStringLiteral("TavrelResults.log"));
    EXPECT_TRUE(
        results.endsWith(" Run started: reading the data file; nothing has been sent yet.\r\n"))
        << results.toStdString();
}

#ifndef _WIN32

QString DailyLogName() {
    return QStringLiteral("Log%1.log").arg(QDate::currentDate().toString(u"yyyyMMdd"));
}

QByteArray StopEntry(const char* signal, const char* phase) {
    return QByteArray("Something bad happened: stopped by ") + signal + phase;
}

using Runs = std::vector<std::unique_ptr<SeamedRun>>;

Runs MakeRuns(std::size_t count) {
    Runs runs;
    for (std::size_t i = 0; i < count; ++i) {
        runs.push_back(std::make_unique<SeamedRun>());
    }
    return runs;
}

// The run's process, never 0 or -1, which kill() would take for whole groups of processes.
pid_t Pid(SeamedRun& run) {
    const auto pid = static_cast<pid_t>(run.process().processId());
    EXPECT_GT(pid, 0) << "the run has already ended";
    return pid > 0 ? pid : std::numeric_limits<pid_t>::max();
}

void Send(SeamedRun& run, int signalNumber) {
    kill(Pid(run), signalNumber);
}

// As a person at another terminal would: the run sees another sender than the test.
void SendFromAnotherProcess(SeamedRun& run, int signalNumber) {
    const pid_t pid = Pid(run);
    const pid_t sender = fork();
    if (sender == 0) {
        kill(pid, signalNumber);
        _exit(0);
    }
    waitpid(sender, nullptr, 0);
}

// Both files hold the stop's one entry and nothing after it.
void ExpectOneStopEntry(SeamedRun& run, const QByteArray& stop, const char* name) {
    EXPECT_EQ(run.read(QStringLiteral("TavrelResults.log")).toStdString(),
              (stop + "\r\n").toStdString())
        << name;
    const QByteArray daily = run.read(DailyLogName());
    EXPECT_EQ(daily.count(stop), 1) << name << ": " << daily.toStdString();
    EXPECT_TRUE(daily.endsWith("\r\n" + stop + "\r\n\r\n")) << name;
}

// The operator's own advice, `timeout 10m ProjectTavrel ...`, while the run reads a large file:
// timeout signals the run and then its whole process group, and the two signals are one stop
// with one entry in both files, written before the run ends by the signal.
TEST(StopMoments, TimeoutDuringALongReadLeavesOneStopEntryInBothFiles) {
    ClosedLoopbackPort closed;
    const struct {
        const char* name;
        QStringList timeout;
        const char* signal;
    } cases[] = {
        {"timeout 3", {"timeout", "3"}, "SIGTERM"},
        {"timeout -s INT 3.5", {"timeout", "-s", "INT", "3.5"}, "SIGINT"},
        {"timeout -s HUP 4", {"timeout", "-s", "HUP", "4"}, "SIGHUP"},
    };
    Runs runs = MakeRuns(std::size(cases));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SeamedRun& run = *runs[i];
        ASSERT_TRUE(run.valid());
        run.write(QStringLiteral("TavrelResults.log"), "Results: OK - 200\r\n");
        run.start(QStringLiteral("tick-ms=5 read-piece-ms=100"),
                  {QStringLiteral("http://127.0.0.1:%1/x").arg(closed.port()), "Nightly",
                   run.dataFile(16)},
                  cases[i].timeout);
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SeamedRun& run = *runs[i];
        const char* name = cases[i].name;
        ASSERT_TRUE(run.finish()) << name;
        // timeout's own code for a command it had to stop.
        EXPECT_EQ(run.process().exitCode(), 124) << name;
        EXPECT_TRUE(run.errors().contains("reading")) << name << ": the stop came before the read";
        ExpectOneStopEntry(run, StopEntry(cases[i].signal, kBefore), name);
        // Stopped while reading: no copy beside the file, no temporary file.
        QStringList files = QDir(run.path(".")).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        QStringList expected{DailyLogName(), "TavrelResults.log", "export.txt"};
        expected.sort();
        EXPECT_EQ(files, expected) << name;
    }
}

// Two signals close together, as timeout sends them or as a scheduler and a terminal might: one
// stop, one entry naming the signal the run ends by. Which of the two that is depends on whether
// the run saw the first before the second came (the system hands two waiting signals over
// lowest number first).
TEST(StopMoments, SignalsCloseTogetherMakeOneStop) {
    ClosedLoopbackPort closed;
    const struct {
        const char* name;
        int first;
        int second;
        int gapMs;
    } cases[] = {
        {"SIGTERM twice at once", SIGTERM, SIGTERM, 0},
        {"SIGTERM then SIGINT 1 ms apart", SIGTERM, SIGINT, 1},
        {"SIGTERM then SIGHUP 20 ms apart", SIGTERM, SIGHUP, 20},
        {"SIGINT then SIGTERM 20 ms apart", SIGINT, SIGTERM, 20},
    };
    Runs runs = MakeRuns(std::size(cases));
    for (auto& run : runs) {
        ASSERT_TRUE(run->valid());
        run->start(QStringLiteral("tick-ms=5 read-piece-ms=100"),
                   {QStringLiteral("http://127.0.0.1:%1/x").arg(closed.port()), "Nightly",
                    run->dataFile(16)});
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        ASSERT_TRUE(runs[i]->waitForSaid("reading")) << cases[i].name;
        Send(*runs[i], cases[i].first);
        if (cases[i].gapMs > 0) {
            QThread::usleep(static_cast<unsigned long>(cases[i].gapMs) * 1000);
        }
        Send(*runs[i], cases[i].second);
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SeamedRun& run = *runs[i];
        const char* name = cases[i].name;
        ASSERT_TRUE(run.finish()) << name;
        EXPECT_EQ(run.process().exitStatus(), QProcess::CrashExit) << name;
        const int endedBy = run.process().exitCode();
        EXPECT_TRUE(endedBy == cases[i].first || endedBy == cases[i].second) << name;
        const QByteArray signal = QByteArray("SIG") + sigabbrev_np(endedBy);
        ExpectOneStopEntry(run, StopEntry(signal.constData(), kBefore), name);
    }
}

// A run that cannot answer its stop (a disk that hangs): the same sender signalling again is
// still the same stop, but a request from someone else a second later (a person pressing Ctrl+C
// again) ends it at once. Nothing could log the stop; the results file still says only that the
// run started.
TEST(StopMoments, ALaterRequestFromSomeoneElseEndsAHungRunAtOnce) {
    ClosedLoopbackPort closed;
    SeamedRun run;
    ASSERT_TRUE(run.valid());
    run.write(QStringLiteral("TavrelResults.log"), "Results: OK - 200\r\n");
    run.start(
        QStringLiteral("tick-ms=5 read-piece-ms=20 stuck-after-stop"),
        {QStringLiteral("http://127.0.0.1:%1/x").arg(closed.port()), "Nightly", run.dataFile(16)});
    ASSERT_TRUE(run.waitForSaid("reading"));
    Send(run, SIGTERM);
    QThread::msleep(300);
    Send(run, SIGTERM);
    EXPECT_FALSE(run.process().waitForFinished(1500)) << "the same stop ended the run";
    SendFromAnotherProcess(run, SIGINT);
    ASSERT_TRUE(run.finish(5000));
    EXPECT_EQ(run.process().exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(run.process().exitCode(), SIGINT);
    EXPECT_TRUE(run.read(QStringLiteral("TavrelResults.log")).contains(" Run started: "));
}

// The last moments of a run whose outcome is logged (held here for a while): a stop once the
// window has gone still gets its entry after the outcome and ends the run by its signal, where
// it used to be swallowed by an exit 0; one in the very last moments, when nothing more is
// written, ends the process by its signal at once and the outcome stands.
TEST(StopMoments, AStopInTheLastMomentsStillEndsTheRunByItsSignal) {
    RecordingServer server;
    server.setDefaultResponse({200, {}, "answer OK"});
    const struct {
        const char* name;
        const char* seams;
        const char* said;
        const char* results;  // nullptr: the stop's entry
    } cases[] = {
        {"once the window has gone", "tick-ms=5 hold-window-gone-ms=1500", "window gone", nullptr},
        {"once nothing more is written", "tick-ms=5 hold-stops-closed-ms=20000", "stops closed",
         "answer OK\r\n"},
    };
    Runs runs = MakeRuns(std::size(cases));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        ASSERT_TRUE(runs[i]->valid());
        runs[i]->start(QString::fromLatin1(cases[i].seams),
                       {QString::fromStdString(server.url("/sync")), "Nightly", "NOFILE"});
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SeamedRun& run = *runs[i];
        const char* name = cases[i].name;
        ASSERT_TRUE(run.waitForSaid(cases[i].said)) << name << ": " << run.errors().toStdString();
        Send(run, SIGTERM);
        ASSERT_TRUE(run.finish(10000)) << name;
        EXPECT_EQ(run.process().exitStatus(), QProcess::CrashExit) << name;
        EXPECT_EQ(run.process().exitCode(), SIGTERM) << name;
        const QByteArray daily = run.read(DailyLogName());
        EXPECT_TRUE(daily.contains("\r\nanswer OK\r\n\r\n")) << name;
        if (cases[i].results != nullptr) {
            EXPECT_EQ(run.read(QStringLiteral("TavrelResults.log")), cases[i].results) << name;
            EXPECT_TRUE(daily.endsWith("\r\nanswer OK\r\n\r\n")) << name;
        } else {
            ExpectOneStopEntry(run, StopEntry("SIGTERM", kAfter) + kAnswerOk, name);
        }
    }
}

// A symbolic link at the daily log's name, which the log refuses: the stop is logged once, in
// the results file, with the phase it came in, and says that the daily log did not take it; a
// stop after the transfer keeps the run's outcome before it there.
TEST(StopMoments, ALogThatRefusesTheEntryDoesNotChangeTheStopsPhase) {
    ClosedLoopbackPort closed;
    std::atomic<bool> release{false};
    std::atomic<int> held{0};
    RecordingServer server;
    server.setHandler([&](const RecordedRequest&) {
        ++held;
        QElapsedTimer clock;
        clock.start();
        while (!release && clock.elapsed() < 60000) {
            QThread::msleep(20);
        }
        return ScriptedResponse{200, {}, "too late"};
    });
    RecordingServer answering;
    const struct {
        const char* name;
        const char* seams;
        const char* phase;
    } cases[] = {
        {"while the file is read", "tick-ms=5 read-piece-ms=100", kBefore},
        {"during the transfer", "tick-ms=5", kDuring},
        // With a log that refuses entries the run fails and ends at once: its last moments are
        // where a stop comes after the transfer.
        {"after the transfer", "tick-ms=5 hold-window-gone-ms=1500", kAfter},
    };
    Runs runs = MakeRuns(std::size(cases));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SeamedRun& run = *runs[i];
        ASSERT_TRUE(run.valid());
        run.write(QStringLiteral("elsewhere.log"), "not ours\r\n");
        ASSERT_TRUE(
            QFile::link(run.path(QStringLiteral("elsewhere.log")), run.path(DailyLogName())));
        QStringList arguments;
        if (cases[i].phase == kBefore) {
            arguments = {QStringLiteral("http://127.0.0.1:%1/x").arg(closed.port()), "Nightly",
                         run.dataFile(16)};
        } else if (cases[i].phase == kDuring) {
            arguments = {QString::fromStdString(server.url("/hold")), "Nightly", "NOFILE"};
        } else {
            arguments = {QString::fromStdString(answering.url("/ok")), "Nightly", "NOFILE"};
        }
        run.start(QString::fromLatin1(cases[i].seams), arguments);
    }
    ASSERT_TRUE(runs[0]->waitForSaid("reading"));
    Send(*runs[0], SIGTERM);
    QElapsedTimer clock;
    clock.start();
    while (held.load() == 0 && clock.elapsed() < 20000) {
        QThread::msleep(20);
    }
    ASSERT_EQ(held.load(), 1);
    Send(*runs[1], SIGTERM);
    ASSERT_TRUE(runs[2]->waitForSaid("window gone"));
    Send(*runs[2], SIGTERM);

    for (std::size_t i = 0; i < runs.size(); ++i) {
        SeamedRun& run = *runs[i];
        const char* name = cases[i].name;
        ASSERT_TRUE(run.finish(10000)) << name;
        EXPECT_EQ(run.process().exitCode(), SIGTERM) << name;
        const QByteArray refused = "Cannot open file \"" + DailyLogName().toLatin1() +
                                   "\": a symbolic link stands at this name and is not followed";
        const QByteArray failure = "the server answered 200 OK, then: " + refused +
                                   "; the server accepted the notification (status 200): do not "
                                   "send it again";
        const QByteArray stop = StopEntry("SIGTERM", cases[i].phase) +
                                (cases[i].phase == kAfter ? "it failed: " + failure : "") +
                                "\r\nNot in the daily log: " + refused + "\r\n";
        const QByteArray results = run.read(QStringLiteral("TavrelResults.log"));
        if (cases[i].phase == kAfter) {
            // The run's outcome, which no other file holds, stays ahead of the stop that names it.
            EXPECT_TRUE(results.startsWith("Something bad happened: " + failure + "\r\n"))
                << results.toStdString();
            EXPECT_TRUE(results.endsWith("\r\n" + stop)) << results.toStdString();
        } else {
            EXPECT_EQ(results, stop) << name;
        }
        EXPECT_EQ(run.read(QStringLiteral("elsewhere.log")), "not ours\r\n") << name;
    }
    release = true;
}

// Another process holds the daily log's lock (a hung run, a tool that locks what it reads): a
// stop does not wait for it. The answer's entry, which was waiting, and the stop's go in without
// the lock, and the run ends at once, where it used to wait thirty seconds for each.
TEST(StopMoments, AStopDoesNotWaitForALockAnotherProcessHolds) {
    RecordingServer server;
    server.setDefaultResponse({200, {}, "answer OK"});
    SeamedRun run;
    ASSERT_TRUE(run.valid());
    run.write(DailyLogName(), "");
    const int held = open(run.path(DailyLogName()).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    run.start(QStringLiteral("tick-ms=5"),
              {QString::fromStdString(server.url("/sync")), "Nightly", "NOFILE"});
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(20)));
    // The answer's entry is now waiting for the lock.
    QThread::msleep(300);
    EXPECT_EQ(run.read(DailyLogName()), "");
    Send(run, SIGTERM);
    // Well within the thirty seconds a lock is waited for, while the lock is still held.
    ASSERT_TRUE(run.finish(10000));
    close(held);
    EXPECT_EQ(run.process().exitCode(), SIGTERM);
    ExpectOneStopEntry(run, StopEntry("SIGTERM", kAfter) + kAnswerOk, "held lock");
    EXPECT_TRUE(run.read(DailyLogName()).contains("\r\nanswer OK\r\n\r\n"));
}

// Work nested where the window lets events through (an Upload's progress reports), ended at every
// depth: a close from outside or the window's own close on the 15th tick abandons every Upload
// (none is ever sent), "End program" in a dialog nested in one too; a signal with the 5th tick's
// post nested in an Upload, or during two nested Uploads, leaves one entry with the phase of the
// outermost transfer that had sent anything and ends the run by its signal at once, no box left
// waiting. Each run's entry, exit code and the server agree. Headless, and
// again on a real display where the suite has one (xvfb-run ./test.sh), with real boxes ("End
// program" is then a person's click, covered headless and in the window tests).
TEST(StopMoments, NestedWorkEndsTruthfullyAtEveryDepth) {
    for (const bool onDisplay : {false, true}) {
        if (onDisplay && qEnvironmentVariableIsEmpty("DISPLAY")) {
            continue;
        }
        std::atomic<bool> release{false};
        std::atomic<int> held{0};
        RecordingServer server;
        server.setHandler([&](const RecordedRequest& request) {
            if (request.target == "/hold") {
                ++held;
                QElapsedTimer clock;
                clock.start();
                while (!release && clock.elapsed() < 60000) {
                    QThread::msleep(20);
                }
            }
            return ScriptedResponse{200, {}, "answer OK"};
        });
        const QByteArray abandoned =
            "; an upload in progress was abandoned before anything of it was sent";
        const struct {
            const char* name;
            const char* seams;
            const char* path;
            const char* signalAt;  // said on standard error when SIGTERM is sent; nullptr: none
            int exitCode;          // by the signal when it is sent
            QByteArray entry;
            int requests;  // the JSON post's only: no Upload ever reaches the server
        } cases[] = {
            {"a close from outside during an Upload",
             "tick-ms=1000 upload-at-tick=0 in-upload=close", "/ok", nullptr, 1,
             StopEntry("a close request", kBefore), 0},
            {"the 15th tick during an Upload", "tick-ms=100 upload-at-tick=12", "/ok", nullptr, 1,
             StopEntry("the window closing at the end of the run", kAfter) + "Results: OK - 200" +
                 abandoned,
             1},
            {"End program in a dialog nested in an Upload",
             "tick-ms=1000 upload-at-tick=0 in-upload=json", "/ok", nullptr, 1,
             StopEntry("the error dialog's End program", kAfter) +
                 "it failed: Cannot open file \"absent-test-file.txt\": No such file or directory; "
                 "nothing was sent" +
                 abandoned,
             0},
            {"SIGTERM with the 5th tick's post nested in an Upload", "tick-ms=100 upload-at-tick=1",
             "/hold", "held", SIGTERM, StopEntry("SIGTERM", kDuring) + abandoned, 1},
            {"SIGTERM during two nested Uploads", "tick-ms=1000 upload-at-tick=0 in-upload=upload",
             "/ok", "upload 2 reading", SIGTERM, StopEntry("SIGTERM", kBefore), 0},
        };
        // One after the other: each signal comes at its moment, while the Uploads still read.
        Runs runs = MakeRuns(std::size(cases));
        for (std::size_t i = 0; i < runs.size(); ++i) {
            SeamedRun& run = *runs[i];
            const auto& c = cases[i];
            if (onDisplay && std::string(c.seams).find("in-upload=json") != std::string::npos) {
                continue;
            }
            SCOPED_TRACE(onDisplay ? "on the display" : "headless");
            ASSERT_TRUE(run.valid());
            // Read in some 130 progress reports of at least 10 ms each.
            run.start(QString::fromLatin1(c.seams),
                      {QString::fromStdString(server.url(c.path)), "Nightly", run.dataFile(16)}, {},
                      onDisplay);
            if (c.signalAt == nullptr) {
                ASSERT_TRUE(run.waitForSaid("upload 1 reading")) << c.name;
            } else if (std::string(c.signalAt) == "held") {
                QElapsedTimer clock;
                clock.start();
                while (held.load() == 0 && clock.elapsed() < 20000) {
                    QThread::msleep(10);
                }
                ASSERT_EQ(held.load(), 1) << c.name;
                Send(run, SIGTERM);
            } else {
                ASSERT_TRUE(run.waitForSaid(c.signalAt)) << c.name << run.errors().toStdString();
                Send(run, SIGTERM);
            }
            // Well before anybody could answer a box (tools/nested-cases.py measures how soon).
            ASSERT_TRUE(run.finish(10000)) << c.name << ": " << run.errors().toStdString();
            if (c.signalAt != nullptr) {
                EXPECT_EQ(run.process().exitStatus(), QProcess::CrashExit) << c.name;
            } else {
                EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit) << c.name;
            }
            EXPECT_EQ(run.process().exitCode(), c.exitCode) << c.name << run.errors().toStdString();
            ExpectOneStopEntry(run, c.entry, c.name);
        }
        release = true;
        // Nothing comes after the runs have ended: no Upload sent late.
        QThread::msleep(300);
        int expected = 0;
        for (const auto& c : cases) {
            expected += c.requests;
        }
        EXPECT_EQ(server.requestCount(), static_cast<std::size_t>(expected));
        for (const auto& request : server.requests()) {
            EXPECT_TRUE(request.parts.empty()) << "an Upload reached the server";
        }
        server.clearRequests();
        release = false;
        held = 0;
    }
}

#else

TEST(StopMoments, SignalsAtTheMomentsTheWorldPicks) {
    GTEST_SKIP() << "Windows has no signals; its console events are joined the same way "
                    "(StopRequest tests), and a kill while the file is read runs there";
}

#endif

}  // namespace
