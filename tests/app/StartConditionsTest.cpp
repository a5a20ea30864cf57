// The real program started as operators start it on Linux: from cron or systemd with standard
// streams closed or piped to a reader that died, under a limit on the user's processes or on
// file sizes, with a URL typed in Latin-1 or a message that holds line breaks. Each run tells
// the truth: its exit code, its entry and the server's count agree, no temporary file is left,
// and no run hangs. The runs go in parallel, so their five-second waits cost five seconds.
#include <QDate>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#ifndef _WIN32
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#endif

#include "LoopbackPort.h"
#include "RecordingServer.h"
#include "WindowTestSupport.h"

namespace {

using tavrel::test::RecordingServer;

// Scheduled runs that start together in one folder, sharing the data file: each replaces the
// results file and the copy while the others do. Every run succeeds, once its data is sent, and
// leaves nothing beside the files.
TEST(StartConditions, FourRunsAtOnceInOneFolderAllSucceed) {
    RecordingServer server;
    server.setDefaultResponse({200, {}, "OK"});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        QFile data(dir.filePath(QStringLiteral("data.txt")));
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write("{\r\n\"a\": 1\r\n}\r\n");
    }
    std::vector<std::unique_ptr<QProcess>> runs;
    for (int i = 0; i < 4; ++i) {
        auto& process = *runs.emplace_back(std::make_unique<QProcess>());
        process.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(ProgramPath(),
                      {QString::fromStdString(server.url("/import")),
                       QStringLiteral("Nightly %1").arg(i), QStringLiteral("data.txt")});
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        QProcess& process = *runs[i];
        ASSERT_TRUE(process.waitForFinished(120000)) << "run " << i;
        EXPECT_EQ(process.exitCode(), 0)
            << "run " << i << ": " << process.readAllStandardError().toStdString();
    }
    EXPECT_EQ(server.requestCount(), 4u);
    QFile results(dir.filePath(QStringLiteral("TavrelResults.log")));
    ASSERT_TRUE(results.open(QIODevice::ReadOnly));
    EXPECT_EQ(results.readAll(), "OK\r\n");
    const QStringList left = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_TRUE(left.contains(QStringLiteral("data.json")));
    for (const QString& file : left) {
        EXPECT_FALSE(file.endsWith(QLatin1String(".tmp"))) << file.toStdString();
    }
}

#ifdef _WIN32

TEST(StartConditions, RunsTellTheTruthWhateverTheyAreStartedWith) {
    GTEST_SKIP() << "standard streams, SIGPIPE, process and file-size limits and URLs as bytes "
                    "are POSIX's";
}

#else

using tavrel::test::ClosedLoopbackPort;

// What the child does between fork and the launcher's start: only calls that are safe there.
using InChild = std::function<void()>;

void CloseDescriptors(std::initializer_list<int> fds) {
    for (const int fd : fds) {
        close(fd);
    }
}

// Standard output and error into a pipe whose reader has gone, as a dead log shipper leaves it.
void IntoADeadPipe() {
    int ends[2];
    if (pipe(ends) == 0) {
        close(ends[0]);
        dup2(ends[1], STDOUT_FILENO);
        dup2(ends[1], STDERR_FILENO);
        close(ends[1]);
    }
}

// A user of its own (with no other process, so the limit counts this run's threads alone),
// allowed `threads` threads in all.
InChild WithThreadLimit(uid_t user, rlim_t threads) {
    return [user, threads] {
        const rlimit limit{threads, threads};
        setrlimit(RLIMIT_NPROC, &limit);
        setgroups(0, nullptr);
        if (setgid(user) != 0 || setuid(user) != 0) {
            _exit(120);
        }
    };
}

InChild WithFileSizeLimit(rlim_t bytes) {
    return [bytes] {
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
    };
}

struct StartCase {
    const char* name;
    QStringList arguments;  // after the URL
    InChild inChild;
    int exitCode;
    const char* results;    // how TavrelResults.log starts; nullptr: not written
    int entries;            // in the daily log
    int requests;           // how many reached the server
    std::string path = {};  // of the URL, after the case's own; "down": a closed port
    uid_t owner = 0;        // the run's folder belongs to this user when not 0
    bool onDisplay = false;
    int answerLines = 0;  // the server's answer quoted in the entry: its heading and its lines
};

// Starts the program with its arguments' own bytes, which QProcess would take as text (a URL in
// Latin-1 would reach it as UTF-8): the child does what the case asks, then starts the program
// itself. Everything it uses is made ready before the fork.
void StartWithBytes(QProcess& process, const std::vector<std::string>& arguments,
                    const QProcessEnvironment& environment, const InChild& inChild) {
    struct Exec {
        std::vector<std::string> strings;
        std::vector<char*> argv;
        std::vector<std::string> environment;
        std::vector<char*> envp;
    };
    const auto exec = std::make_shared<Exec>();
    exec->strings = arguments;
    for (std::string& argument : exec->strings) {
        exec->argv.push_back(argument.data());
    }
    exec->argv.push_back(nullptr);
    for (const QString& variable : environment.toStringList()) {
        exec->environment.push_back(variable.toStdString());
    }
    for (std::string& variable : exec->environment) {
        exec->envp.push_back(variable.data());
    }
    exec->envp.push_back(nullptr);
    process.setChildProcessModifier([exec, inChild] {
        if (inChild) {
            inChild();
        }
        execve(exec->argv.front(), exec->argv.data(), exec->envp.data());
        _exit(127);
    });
    process.start(QString::fromStdString(arguments.front()), {});
}

struct StartedRun {
    QTemporaryDir dir;
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
};

QByteArray ReadIn(const QTemporaryDir& dir, const QString& name) {
    QFile file(dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A data file of about 890 KB: its copy passes a 64 KiB file-size limit, and stays within one of
// the copy's 1 MiB blocks, so a limit it meets is met once the request has gone.
QByteArray LargeJson() {
    QByteArray text = "[\n";
    for (int i = 0; i < 20000; ++i) {
        text += "  {\"vehicule\": " + QByteArray::number(i) + ", \"etat\": \"disponible\"},\n";
    }
    return text + "  {}\n]\n";
}

// Users with no process of their own, one per case, apart for every run of the suite.
uid_t UnusedUser(int index) {
    return static_cast<uid_t>(3900000 + (getpid() % 20000) * 4 + index);
}

// An X server of the test's own on a free display number, or none where Xvfb is missing.
class TestDisplay {
  public:
    TestDisplay() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) {
            return;
        }
        for (int number = 170; number < 200; ++number) {
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            if (QFile::exists(socket) ||
                QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) {
                continue;
            }
            server_.start(xvfb, {QStringLiteral(":%1").arg(number), QStringLiteral("-nolisten"),
                                 QStringLiteral("tcp"), QStringLiteral("-screen"),
                                 QStringLiteral("0"), QStringLiteral("1024x768x24")});
            for (int waited = 0; waited < 100 && !QFile::exists(socket); ++waited) {
                if (server_.waitForFinished(50)) {
                    break;
                }
            }
            if (QFile::exists(socket)) {
                name_ = QStringLiteral(":%1").arg(number);
                return;
            }
            server_.kill();
            server_.waitForFinished();
        }
    }
    ~TestDisplay() {
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            server_.waitForFinished(5000);
        }
    }
    const QString& name() const { return name_; }

  private:
    QProcess server_;
    QString name_;
};

TEST(StartConditions, RunsTellTheTruthWhateverTheyAreStartedWith) {
    RecordingServer server;
    server.setDefaultResponse({200, {}, "OK"});
    ClosedLoopbackPort closed;
    TestDisplay display;
    // A title that would forge a whole successful entry in front of the real one.
    const QString forged = QStringLiteral("Nightly\r\n") + QString(61, QLatin1Char('-')) +
                           QStringLiteral("\r\nOK\r\n");
    const QStringList notify = {QStringLiteral("Nightly"), QStringLiteral("NOFILE")};
    const QStringList post = {QStringLiteral("Nightly"), QStringLiteral("data.txt")};

    std::vector<StartCase> cases = {
        {"all three streams closed", notify,
         [] {
             CloseDescriptors({0, 1, 2});
         },
         0, "OK", 1, 1},
        {"standard output and error closed", notify,
         [] {
             CloseDescriptors({1, 2});
         },
         0, "OK", 1, 1},
        {"standard error into a dead pipe", notify, IntoADeadPipe, 0, "OK", 1, 1},
        {"a failure with standard error into a dead pipe", notify, IntoADeadPipe, 1,
         "Something bad happened: ", 1, 0, "down"},
        {"a URL in Latin-1", notify, nullptr, 2, nullptr, 0, 0, "/caf\xe9?q=\xe9t\xe9"},
        {"a message that brings its own entry", {forged, "NOFILE"}, nullptr, 0, "OK", 1, 1},
    };
    {
        // The copy is written beside the send, so the server has the body when the limit is
        // met; the run fails all the same, saying so.
        StartCase sizeLimit{"a file-size limit below the copy's size",
                            post,
                            WithFileSizeLimit(64 * 1024),
                            1,
                            "Something bad happened: the server answered 200 OK, then: Cannot "
                            "write file \"data.json\": File too large",
                            1,
                            1};
        sizeLimit.answerLines = 2;
        cases.push_back(sizeLimit);
    }
    if (geteuid() == 0) {
        cases.push_back({"no thread can be started",
                         post,
                         WithThreadLimit(UnusedUser(0), 1),
                         1,
                         "Something bad happened: cannot start a thread: Resource temporarily "
                         "unavailable; nothing was sent",
                         1,
                         0,
                         {},
                         UnusedUser(0)});
        cases.push_back({"room for the painting thread only",
                         post,
                         WithThreadLimit(UnusedUser(1), 2),
                         0,
                         "OK",
                         3,
                         1,
                         {},
                         UnusedUser(1)});
    } else {
        std::cout << "[ SKIPPED  ] the thread limits: RLIMIT_NPROC counts every process of the "
                     "user, so these runs need users of their own, which only root can take\n";
    }
    if (!display.name().isEmpty()) {
        // Qt warns at its start, on standard error, of a runtime folder others may read: where
        // the display's connection took descriptor 2, the warning went into the X stream.
        StartCase closedOnDisplay{"all three streams closed on a display",
                                  notify,
                                  [] {
                                      CloseDescriptors({0, 1, 2});
                                  },
                                  0,
                                  "OK",
                                  1,
                                  1};
        closedOnDisplay.onDisplay = true;
        cases.push_back(closedOnDisplay);
    } else {
        std::cout << "[ SKIPPED  ] all three streams closed on a display: no Xvfb here\n";
    }

    std::vector<StartedRun> runs(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const StartCase& c = cases[i];
        StartedRun& run = runs[i];
        ASSERT_TRUE(run.dir.isValid());
        {
            QFile data(run.dir.filePath(QStringLiteral("data.txt")));
            ASSERT_TRUE(data.open(QIODevice::WriteOnly));
            data.write(LargeJson());
        }
        if (c.owner != 0) {
            ASSERT_EQ(chown(run.dir.path().toLocal8Bit().constData(), c.owner, c.owner), 0);
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (c.owner != 0 && env.contains(QStringLiteral("ASAN_OPTIONS"))) {
            // LeakSanitizer's check at the end needs a thread of its own, which the limit
            // forbids: under AddressSanitizer these runs are checked without it.
            env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) +
                                                           QStringLiteral(":detect_leaks=0"));
        }
        if (c.onDisplay) {
            env.insert(QStringLiteral("DISPLAY"), display.name());
            // Readable by others: Qt warns about it on standard error at its start.
            const QString runtime = run.dir.filePath(QStringLiteral("runtime"));
            QDir().mkpath(runtime);
            QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadOther | QFile::ExeOther);
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        } else {
            env.remove(QStringLiteral("DISPLAY"));
        }
        QProcess& process = *run.process;
        process.setWorkingDirectory(run.dir.path());
        // Each case's own path, so that the server's count is the case's.
        const std::string url = c.path == "down"
                                    ? "http://127.0.0.1:" + std::to_string(closed.port()) + "/x"
                                    : server.url("/case" + std::to_string(i) + c.path);
        std::vector<std::string> arguments = {ProgramPath().toStdString(), url};
        for (const QString& argument : c.arguments) {
            arguments.push_back(argument.toStdString());
        }
        StartWithBytes(process, arguments, env, c.inChild);
    }

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const StartCase& c = cases[i];
        QProcess& process = *runs[i].process;
        if (!process.waitForFinished(60000)) {
            ADD_FAILURE() << c.name << ": still running after a minute";
            process.kill();
            process.waitForFinished();
            continue;
        }
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(process.exitCode(), c.exitCode) << c.name;
        std::size_t reached = 0;
        for (const auto& request : server.requests()) {
            reached += request.target.rfind("/case" + std::to_string(i), 0) == 0 ? 1 : 0;
        }
        EXPECT_EQ(reached, static_cast<std::size_t>(c.requests)) << c.name;

        const QByteArray results = ReadIn(runs[i].dir, QStringLiteral("TavrelResults.log"));
        const QByteArray daily = ReadIn(
            runs[i].dir, QStringLiteral("Log%1.log")
                             .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
        if (c.results != nullptr) {
            EXPECT_TRUE(results.startsWith(c.results)) << c.name << ": " << results.toStdString();
            // Entries of five lines each: stamp, title, hyphens, body, blank.
            EXPECT_EQ(daily.count("\r\n"), 5 * c.entries + c.answerLines)
                << c.name << ": " << daily.toStdString();
        } else {
            EXPECT_TRUE(results.isEmpty()) << c.name << ": " << results.toStdString();
            EXPECT_TRUE(daily.isEmpty()) << c.name;
        }
        if (c.exitCode == 0 && c.arguments == post) {
            // A successful post leaves its whole one-line copy, with or without threads to
            // write it on.
            QByteArray flat = LargeJson();
            flat.replace("\n", "");
            EXPECT_EQ(ReadIn(runs[i].dir, QStringLiteral("data.json")), flat + "\r\n") << c.name;
        }
        for (const QString& left : QDir(runs[i].dir.path()).entryList(QDir::Files)) {
            EXPECT_FALSE(left.endsWith(QLatin1String(".tmp")))
                << c.name << ": " << left.toStdString();
        }
    }
}

#endif

}  // namespace
