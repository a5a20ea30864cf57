// The real program on the offscreen platform, as a server runs it: every case ends by itself,
// with its exit code, its trace entry and its text on standard error, and no password shows
// anywhere. The runs go in parallel, so the five-second ones cost five seconds together.
#include <QDate>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <string>

#ifndef _WIN32
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#endif

#include "LoopbackPort.h"
#include "RawServer.h"
#include "RecordingServer.h"
#include "WindowTestSupport.h"

namespace {

using tavrel::test::ClosedLoopbackPort;
using tavrel::test::RawServer;
using tavrel::test::RecordingServer;

// Every password below ends with this; no text the program writes may hold it.
const char* const kSecretTail = "cr3tPW";
// A failed run's line on standard error.
const char* const kFailed = "failed (exit code 1): Something bad happened: ";

struct HeadlessCase {
    const char* name;
    QStringList arguments;
    int exitCode;
    const char* stderrHas;  // a text its standard error must hold
    const char* results;    // how TavrelResults.log starts; nullptr: not written
};

struct ProgramRun {
    QTemporaryDir dir;
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
};

QByteArray ReadIn(const QTemporaryDir& dir, const QString& name) {
    QFile file(dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(Headless, EveryRunEndsByItselfWithItsExitCodeAndNoPasswordShows) {
    RecordingServer server;
    server.setResponse("/missing", {404, {}, "no such page"});
    ClosedLoopbackPort closed;
    const QString down = QStringLiteral("http://bob:S3cr3tPW@127.0.0.1:%1/x").arg(closed.port());
    const QString missing =
        QString::fromStdString(server.url("/missing"))
            .replace(QLatin1String("http://"), QLatin1String("http://bob:S3cr3tPW@"));
    // An answer that starts with 200 and is then cut short, in its body or in its headers.
    RawServer cutShort("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfive.");
    RawServer cutInHeaders("HTTP/1.1 200 OK\r\nSer");
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    const QString dataFile = data.filePath(QStringLiteral("export.txt"));
    {
        QFile file(dataFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }

    const std::vector<HeadlessCase> cases = {
        {"server down",
         {down, "Nightly", "NOFILE"},
         1,
         "failed (exit code 1): Something bad happened: ",
         "Something bad happened: "},
        {"404",
         {missing, "Nightly", "nofile"},
         1,
         "Unexpected response status code: 404",
         "Something bad happened: Unexpected response status code: 404"},
        {"json post cut short after 200",
         {QString::fromStdString(cutShort.url("/import")), "Nightly", dataFile},
         1,
         "failed (exit code 1): Something bad happened: the server answered 200 OK, then:",
         "Something bad happened: the server answered 200 OK, then: transfer closed with 95 bytes "
         "remaining to read"},
        {"notification cut in its headers",
         {QString::fromStdString(cutInHeaders.url("/sync")), "Nightly", "NOFILE"},
         1,
         "failed (exit code 1): Something bad happened: the server answered 200 OK, then: the "
         "answer stopped in its headers",
         "Something bad happened: the server answered 200 OK, then: the answer stopped in its "
         "headers"},
        {"json post cut in its headers",
         {QString::fromStdString(cutInHeaders.url("/import")), "Nightly", dataFile},
         1,
         "failed (exit code 1): Something bad happened: the server answered 200 OK, then:",
         "Something bad happened: the server answered 200 OK, then: the answer stopped in its "
         "headers"},
        {"URL the client rejects",
         {"http://bob:S3cr3tPW@127.0.0.1:99999/x", "Nightly", "NOFILE"},
         1,
         "failed (exit code 1): Something bad happened: Invalid URL "
         "'http://****@127.0.0.1:99999/x'",
         "Something bad happened: Invalid"},
        {"password with a space",
         {"http://bob:S3 cr3tPW@127.0.0.1:1/x", "Nightly", "NOFILE"},
         1,
         "Invalid URL",
         "Something bad happened: Invalid"},
        {"missing file",
         {down, "Nightly", "absent.txt"},
         2,
         "le fichier absent.txt n'existe pas",
         nullptr},
        {"too few arguments", {down, "Nightly"}, 2, "Erreur dans les param", nullptr},
        // Options the toolkit would take for its own stay the program's arguments.
        {"-reverse as the message",
         {down, "-reverse", "absent.txt"},
         2,
         "le fichier absent.txt n'existe pas",
         nullptr},
        {"-platform as the message",
         {down, "-platform", "absent.txt"},
         2,
         "le fichier absent.txt n'existe pas",
         nullptr},
        {"-style and -geometry",
         {"-style", "-geometry", "absent.txt"},
         2,
         "le fichier absent.txt n'existe pas",
         nullptr},
    };

    std::vector<ProgramRun> runs(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(runs[i].dir.isValid());
        QProcess& process = *runs[i].process;
        process.setWorkingDirectory(runs[i].dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(ProgramPath(), cases[i].arguments);
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const HeadlessCase& c = cases[i];
        QProcess& process = *runs[i].process;
        ASSERT_TRUE(process.waitForFinished(30000)) << c.name << ": still waiting for nobody";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(process.exitCode(), c.exitCode) << c.name;

        const QByteArray errors = process.readAllStandardError();
        EXPECT_TRUE(errors.contains(c.stderrHas)) << c.name << ": " << errors.toStdString();
        const QByteArray results = ReadIn(runs[i].dir, QStringLiteral("TavrelResults.log"));
        const QByteArray daily = ReadIn(
            runs[i].dir, QStringLiteral("Log%1.log")
                             .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
        if (c.results != nullptr) {
            EXPECT_TRUE(results.startsWith(c.results)) << c.name << ": " << results.toStdString();
            EXPECT_TRUE(daily.contains(results.trimmed())) << c.name;
        } else {
            EXPECT_TRUE(results.isEmpty()) << c.name;
        }
        for (const QByteArray& text : {errors, results, daily}) {
            EXPECT_FALSE(text.contains(kSecretTail)) << c.name << ": " << text.toStdString();
        }
    }
}

#ifndef _WIN32

// A display server that accepts connections and never says a word (a stopped Xvfb, a dead ssh
// forwarding that still listens, a frozen compositor): it listens, and never even accepts, which
// a client cannot tell from a server that accepted and keeps silent.
class SilentServer {
  public:
    // On TCP, at 127.0.0.1 and the first free port of 6050 to 6099: X display 50 to 99.
    SilentServer() {
        for (int display = 50; display < 100 && fd_ < 0; ++display) {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<std::uint16_t>(6000 + display));
            listenAt(AF_INET, reinterpret_cast<const sockaddr*>(&address), sizeof address);
            display_ = display;
        }
    }
    // On a local socket: at a file's path, or, starting with '@', in the abstract namespace
    // (where an X server's ":N" is looked for first).
    explicit SilentServer(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        if (path.front() == '@') {
            address.sun_path[0] = '\0';
        }
        listenAt(AF_UNIX, reinterpret_cast<const sockaddr*>(&address),
                 static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size()));
    }
    ~SilentServer() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    bool listening() const { return fd_ >= 0; }
    int display() const { return display_; }

  private:
    void listenAt(int family, const sockaddr* address, socklen_t size) {
        const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && bind(fd, address, size) == 0 && listen(fd, 16) == 0) {
            fd_ = fd;
        } else if (fd >= 0) {
            close(fd);
        }
    }

    int fd_ = -1;
    int display_ = 0;
};

#endif

// Started as cron starts it, with no display and no platform chosen, or with a DISPLAY or a
// WAYLAND_DISPLAY that names no server (inherited by a service, left by a closed ssh session) or
// one that never answers: the program runs headless instead of aborting or hanging, says so,
// ends with the run's own exit code and trace entry, and adds no toolkit noise to standard
// error.
TEST(Headless, WithoutADisplayThatOpensTheRunGoesOnHeadless) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no DISPLAY; its window-station check is covered by the choice's "
                    "unit test";
#else
    ClosedLoopbackPort closed;
    const QString down = QStringLiteral("http://127.0.0.1:%1/x").arg(closed.port());
    QTemporaryDir sockets;
    ASSERT_TRUE(sockets.isValid());
    SilentServer silentTcp;
    ASSERT_TRUE(silentTcp.listening());
    // An abstract name of this test's own, as a stopped local X server would hold.
    const int localDisplay = 9000 + static_cast<int>(QCoreApplication::applicationPid() % 1000);
    SilentServer silentLocal("@/tmp/.X11-unix/X" + std::to_string(localDisplay));
    ASSERT_TRUE(silentLocal.listening());
    const std::string silentWayland =
        sockets.filePath(QStringLiteral("wayland-silent")).toStdString();
    SilentServer silentCompositor(silentWayland);
    ASSERT_TRUE(silentCompositor.listening());
    const QByteArray tcpDisplay = "127.0.0.1:" + QByteArray::number(silentTcp.display());
    const QByteArray localName = ":" + QByteArray::number(localDisplay);
    const QByteArray staleWayland = sockets.filePath(QStringLiteral("wayland-gone")).toUtf8();
    const struct {
        const char* name;
        const char* display;  // nullptr: not set
        const char* wayland;  // nullptr: not set
        QStringList arguments;
        int exitCode;
        const char* stderrHas;
        QByteArray notice;
    } cases[] = {
        {"server down", nullptr, nullptr, {down, "Nightly", "NOFILE"}, 1, kFailed, "No display"},
        {"too few arguments",
         nullptr,
         nullptr,
         {down, "Nightly"},
         2,
         "Erreur dans les param",
         "No display"},
        // No X server listens on display 93 on a test machine.
        {"stale DISPLAY",
         ":93",
         nullptr,
         {down, "Nightly", "NOFILE"},
         1,
         kFailed,
         "The display DISPLAY=:93 cannot be opened: running headless"},
        {"a forwarded DISPLAY that never answers",
         tcpDisplay.constData(),
         nullptr,
         {down, "Nightly", "NOFILE"},
         1,
         kFailed,
         "The display DISPLAY=" + tcpDisplay +
             " (no answer within 2 s) cannot be opened: running headless"},
        {"a local X server that never answers",
         localName.constData(),
         nullptr,
         {down, "Nightly", "NOFILE"},
         1,
         kFailed,
         "The display DISPLAY=" + localName + " (no answer within 2 s) cannot be opened"},
        {"stale WAYLAND_DISPLAY",
         nullptr,
         staleWayland.constData(),
         {down, "Nightly", "NOFILE"},
         1,
         kFailed,
         "The display WAYLAND_DISPLAY=" + staleWayland + " cannot be opened: running headless"},
        {"a compositor that never answers, beside a stale DISPLAY",
         ":93",
         silentWayland.c_str(),
         {down, "Nightly", "NOFILE"},
         1,
         kFailed,
         "The displays DISPLAY=:93 and WAYLAND_DISPLAY=" +
             QByteArray::fromStdString(silentWayland) + " (no answer within 2 s) cannot be opened"},
    };
    std::vector<ProgramRun> runs(std::size(cases));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        ASSERT_TRUE(runs[i].dir.isValid());
        QProcess& process = *runs[i].process;
        process.setWorkingDirectory(runs[i].dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
            env.remove(QLatin1String(name));
        }
        if (cases[i].display != nullptr) {
            env.insert(QStringLiteral("DISPLAY"), QLatin1String(cases[i].display));
        }
        if (cases[i].wayland != nullptr) {
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromUtf8(cases[i].wayland));
        }
        process.setProcessEnvironment(env);
        process.start(ProgramPath(), cases[i].arguments);
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& c = cases[i];
        QProcess& process = *runs[i].process;
        ASSERT_TRUE(process.waitForFinished(30000)) << c.name << ": still waiting for nobody";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(process.exitCode(), c.exitCode) << c.name;
        const QByteArray errors = process.readAllStandardError();
        EXPECT_TRUE(errors.contains(c.notice)) << c.name << ": " << errors.toStdString();
        EXPECT_FALSE(errors.contains("qt.qpa")) << c.name << ": " << errors.toStdString();
        EXPECT_TRUE(errors.contains(c.stderrHas)) << c.name << ": " << errors.toStdString();
        EXPECT_FALSE(errors.contains("XDG_RUNTIME_DIR")) << c.name << ": " << errors.toStdString();
        if (c.exitCode == 1) {
            EXPECT_TRUE(ReadIn(runs[i].dir, QStringLiteral("TavrelResults.log"))
                            .startsWith("Something bad happened: "))
                << c.name;
        }
    }
#endif
}

#ifndef _WIN32

// A stop while the program waits for a display that never answers cuts the wait short: the run
// ends by its signal at once, with its entry, instead of after the wait and a run.
TEST(Headless, AStopWhileTheDisplayIsAskedEndsTheRunAtOnce) {
    ClosedLoopbackPort closed;
    SilentServer silent;
    ASSERT_TRUE(silent.listening());
    ProgramRun run;
    ASSERT_TRUE(run.dir.isValid());
    QProcess& process = *run.process;
    process.setWorkingDirectory(run.dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY"}) {
        env.remove(QLatin1String(name));
    }
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral("127.0.0.1:%1").arg(silent.display()));
    process.setProcessEnvironment(env);
    process.start(ProgramPath(), {QStringLiteral("http://127.0.0.1:%1/x").arg(closed.port()),
                                  "Nightly", "NOFILE"});
    ASSERT_TRUE(process.waitForStarted());
    QThread::msleep(500);
    const auto pid = static_cast<pid_t>(process.processId());
    ASSERT_GT(pid, 0) << "the run has already ended";
    kill(pid, SIGTERM);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(process.exitCode(), SIGTERM);
    EXPECT_EQ(ReadIn(run.dir, QStringLiteral("TavrelResults.log")),
              "Something bad happened: stopped by SIGTERM before the transfer: nothing was "
              "sent\r\n");
}

#endif

}  // namespace
