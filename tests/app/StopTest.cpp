// The real program stopped as a scheduler's time limit stops it (timeout sends SIGTERM, a
// terminal SIGINT, a closed session SIGHUP), before, during and after its transfer: each run
// leaves one whole entry that says it was stopped and whether anything was sent, the results
// file says the same, and the run still ends by the signal. The runs go in parallel.
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <memory>
#include <vector>

#include "RecordingServer.h"
#include "WindowTestSupport.h"

#ifndef _WIN32
#include <csignal>
#include <cstdint>
#include <cstring>
#endif

namespace {

using tavrel::test::RecordedRequest;
using tavrel::test::RecordingServer;
using tavrel::test::ScriptedResponse;

QByteArray ReadIn(const QTemporaryDir& dir, const QString& name) {
    QFile file(dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits for `done` while the event loop runs; false after `ms`.
template <typename Done>
bool WaitFor(Done done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

#ifndef _WIN32

QString DailyLogName() {
    return QStringLiteral("Log%1.log").arg(QDate::currentDate().toString(u"yyyyMMdd"));
}

enum class When { BeforeTransfer, DuringTransfer, AfterTransfer };

struct StopCase {
    int signalNumber;
    When when;
    const char* text;  // what the stop's entry says after "stopped by SIG... "
};

struct StoppedRun {
    QTemporaryDir dir;
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
};

TEST(Stop, EveryStoppedRunLeavesOneWholeEntryAndEndsByItsSignal) {
    // "/hold" keeps its answer waiting until the test ends; "/ok" answers at once.
    std::atomic<bool> release{false};
    std::atomic<int> held{0};
    RecordingServer server;
    server.setHandler([&](const RecordedRequest& request) {
        if (request.target == "/hold") {
            ++held;
            WaitFor([&] { return release.load(); }, 60000);
        }
        return ScriptedResponse{200, {}, "answer OK"};
    });

    std::vector<StopCase> cases;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        cases.push_back(
            {signalNumber, When::BeforeTransfer, " before the transfer: nothing was sent"});
        // The server holds its answer: it has the whole request.
        cases.push_back({signalNumber, When::DuringTransfer,
                         " during the transfer: the whole request was sent and no answer had "
                         "come; the server may have all of it"});
        // The results file holds the stop alone: it names the outcome it leaves standing.
        cases.push_back({signalNumber, When::AfterTransfer,
                         " after the transfer had ended; its outcome stands: the answer "
                         "\"answer OK\""});
    }
    std::vector<StoppedRun> runs(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(runs[i].dir.isValid());
        QProcess& process = *runs[i].process;
        process.setWorkingDirectory(runs[i].dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        const std::string path = cases[i].when == When::DuringTransfer ? "/hold" : "/ok";
        process.start(ProgramPath(),
                      {QString::fromStdString(server.url(path)), "Nightly", "NOFILE"});
    }
    // Before: two seconds after the start, well before the transfer at five seconds. During: once
    // every held request has arrived. After: once the answer is in the results file.
    QThread::msleep(2000);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].when == When::BeforeTransfer) {
            kill(static_cast<pid_t>(runs[i].process->processId()), cases[i].signalNumber);
        }
    }
    ASSERT_TRUE(WaitFor([&] { return held.load() == 3; }, 20000));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].when == When::DuringTransfer) {
            kill(static_cast<pid_t>(runs[i].process->processId()), cases[i].signalNumber);
        }
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].when == When::AfterTransfer) {
            ASSERT_TRUE(WaitFor(
                [&] {
                    return ReadIn(runs[i].dir, QStringLiteral("TavrelResults.log")) ==
                           "answer OK\r\n";
                },
                20000));
            kill(static_cast<pid_t>(runs[i].process->processId()), cases[i].signalNumber);
        }
    }

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const StopCase& c = cases[i];
        const std::string name = std::string(strsignal(c.signalNumber)) + c.text;
        QProcess& process = *runs[i].process;
        ASSERT_TRUE(process.waitForFinished(10000)) << name << ": the run did not end";
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << name;
        EXPECT_EQ(process.exitCode(), c.signalNumber) << name;

        const QByteArray stop = "Something bad happened: stopped by " +
                                QByteArray(sigabbrev_np(c.signalNumber)).prepend("SIG") + c.text;
        EXPECT_EQ(ReadIn(runs[i].dir, QStringLiteral("TavrelResults.log")), stop + "\r\n") << name;
        const QByteArray daily = ReadIn(runs[i].dir, DailyLogName());
        EXPECT_EQ(daily.count(stop), 1) << name << ": " << daily.toStdString();
        EXPECT_TRUE(daily.endsWith("\r\n" + stop + "\r\n\r\n")) << name;
        if (c.when == When::AfterTransfer) {
            EXPECT_TRUE(daily.contains("\r\nanswer OK\r\n\r\n")) << name;
        }
    }
    release = true;
}

// A SIGHUP that the parent chose to ignore (nohup) stays ignored; the SIGTERM after it stops
// the run.
TEST(Stop, AnIgnoredSignalStaysIgnored) {
    RecordingServer server;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess process;
    process.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setChildProcessModifier([] { signal(SIGHUP, SIG_IGN); });
    process.start(ProgramPath(), {QString::fromStdString(server.url("/x")), "Nightly", "NOFILE"});
    ASSERT_TRUE(process.waitForStarted());
    QThread::msleep(2000);
    kill(static_cast<pid_t>(process.processId()), SIGHUP);
    QThread::msleep(300);
    EXPECT_EQ(process.state(), QProcess::Running);
    kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), SIGTERM);
    EXPECT_EQ(ReadIn(dir, QStringLiteral("TavrelResults.log")),
              "Something bad happened: stopped by SIGTERM before the transfer: nothing was "
              "sent\r\n");
}

// A stop mask line of /proc/PID/status ("SigBlk:\t0000000000004000") as bits; 0 when unread.
std::uint64_t StatusMask(pid_t pid, const char* field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(static_cast<qsizetype>(std::strlen(field)))
                .trimmed()
                .toULongLong(nullptr, 16);
        }
    }
    return 0;
}

// A stop in the very first moments, before the program's libraries are even loaded (10 ms to a
// second, with no handler anywhere yet): the launcher holds the signal back from its first
// instruction until the program's handlers are in place, and the run logs it as any other stop.
TEST(Stop, ASignalBeforeTheLibrariesAreLoadedIsLogged) {
    RecordingServer server;
    constexpr std::uint64_t term = std::uint64_t{1} << (SIGTERM - 1);
    for (int attempt = 0; attempt < 3; ++attempt) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QProcess process;
        process.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(ProgramPath(),
                      {QString::fromStdString(server.url("/x")), "Nightly", "NOFILE"});
        const auto pid = static_cast<pid_t>(process.processId());
        ASSERT_GT(pid, 0);
        // As soon as the signal is held back: the program has no handler yet.
        QElapsedTimer clock;
        clock.start();
        std::uint64_t blocked = 0;
        std::uint64_t caught = 0;
        while ((blocked & term) == 0 && clock.elapsed() < 10000) {
            blocked = StatusMask(pid, "SigBlk:");
            caught = StatusMask(pid, "SigCgt:");
        }
        ASSERT_NE(blocked & term, 0u) << "SIGTERM never held back";
        kill(pid, SIGTERM);
        EXPECT_EQ(caught & term, 0u) << "the handlers were already in place";
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(process.exitCode(), SIGTERM);
        EXPECT_EQ(ReadIn(dir, QStringLiteral("TavrelResults.log")),
                  "Something bad happened: stopped by SIGTERM before the transfer: nothing was "
                  "sent\r\n");
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

// The message box of a refused command line, on a real display, waits for a person: a stop ends
// the run at once by its signal, and writes nothing, as a refused command line never does.
// Needs a display (xvfb-run ./test.sh); the same path is covered headless by
// Schedule.AStopWhileTheRefusalBoxWaitsEndsTheRunAndWritesNothing.
TEST(Stop, AStopWhileTheRefusalBoxWaitsOnADisplayEndsTheRun) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "no display to show the box on";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcess process;
    process.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.start(ProgramPath(), {"http://127.0.0.1:1/x", "Nightly", "absent.txt"});
    ASSERT_TRUE(process.waitForStarted());
    // The box is up once the program has started; then it waits for ever.
    QThread::msleep(3000);
    const auto pid = static_cast<pid_t>(process.processId());
    ASSERT_GT(pid, 0) << process.readAllStandardError().toStdString();
    kill(pid, SIGTERM);
    ASSERT_TRUE(process.waitForFinished(5000)) << "the box kept the run";
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(process.exitCode(), SIGTERM);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

#else

TEST(Stop, EveryStoppedRunLeavesOneWholeEntryAndEndsByItsSignal) {
    GTEST_SKIP() << "Windows has no signals; its console events and window messages are covered "
                    "by the window tests";
}

#endif

// Killed mid-transfer by what no handler sees (SIGKILL; TerminateProcess on Windows, as
// taskkill /F and a task's time limit do): the results file says a transfer started and no
// answer came, never the previous night's answer.
TEST(Stop, AKillMidTransferLeavesTheTransferStartedLine) {
    std::atomic<bool> release{false};
    std::atomic<int> held{0};
    RecordingServer server;
    server.setHandler([&](const RecordedRequest&) {
        ++held;
        WaitFor([&] { return release.load(); }, 60000);
        return ScriptedResponse{200, {}, "too late"};
    });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile yesterday(dir.filePath(QStringLiteral("TavrelResults.log")));
        ASSERT_TRUE(yesterday.open(QIODevice::WriteOnly));
        yesterday.write("Results: OK - 200\r\n");
    }
    QProcess process;
    process.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    const std::string url = server.url("/import");
    process.start(ProgramPath(), {QString::fromStdString(url), "Nightly", "NOFILE"});
    ASSERT_TRUE(WaitFor([&] { return held.load() == 1; }, 30000));
    process.kill();
    ASSERT_TRUE(process.waitForFinished(10000));
    release = true;
    const QByteArray results = ReadIn(dir, QStringLiteral("TavrelResults.log"));
    EXPECT_TRUE(results.endsWith(" Transfer started to " + QByteArray::fromStdString(url) +
                                 ": no answer has come yet.\r\n"))
        << results.toStdString();
}

}  // namespace
