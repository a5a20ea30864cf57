// The real program tells administrators how each run ended where they look: on Linux, when its
// standard error is the systemd journal's stream (named in JOURNAL_STREAM), every line carries
// its priority and the last one gives the outcome; anywhere else standard error is unchanged. The
// runs go in parallel, so the successful one's fifteen seconds hold the others' too. Windows'
// event log is checked by tools/windows/check-events.sh: Wine writes a run's ReportEventW calls
// to the Unix standard error its processes inherit, the test's own, not the run's.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <memory>
#include <vector>

#include "LoopbackPort.h"
#include "RecordingServer.h"
#include "WindowTestSupport.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

#ifndef _WIN32

using tavrel::test::ClosedLoopbackPort;
using tavrel::test::RecordedRequest;
using tavrel::test::RecordingServer;
using tavrel::test::ScriptedResponse;

// Every password below; no line the program writes may hold it.
const char* const kSecret = "S3cr3tPW";

// Waits for `done` while other threads work; false after `ms`.
template <typename Done>
bool WaitFor(Done done, int ms) {
    for (int waited = 0; !done(); waited += 20) {
        if (waited > ms) {
            return false;
        }
        QThread::msleep(20);
    }
    return true;
}

// A loopback server whose "/hold" answers only when the test ends; "/ok" and "/erreur" answer
// at once.
class Endpoint {
  public:
    Endpoint() {
        server_.setHandler([this](const RecordedRequest& request) {
            if (request.target == "/hold") {
                ++held_;
                WaitFor([this] { return release_.load(); }, 60000);
            }
            return ScriptedResponse{
                200, {}, request.target == "/erreur" ? "Erreur: site 7<br>inconnu" : "OK"};
        });
    }
    ~Endpoint() { release_ = true; }
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    // The URL with a password in it.
    QString url(const std::string& path) const {
        return QString::fromStdString(server_.url(path))
            .replace(QLatin1String("http://"), QStringLiteral("http://bob:%1@").arg(kSecret));
    }
    int held() const { return held_; }

  private:
    RecordingServer server_;
    std::atomic<int> held_{0};
    std::atomic<bool> release_{false};
};

QString Masked(QString url) {
    return url.replace(QStringLiteral("bob:%1@").arg(kSecret), QStringLiteral("****@"));
}

enum class Stream { Journal, NoVariable, AnotherStream };

struct JournalCase {
    const char* name;
    Stream stream;
    QStringList arguments;
    bool stopDuringTransfer;
    QStringList lines;  // standard error's lines, each exactly or, ending in "...", its start
};

// A pipe that stands for the journal's stream: the program's standard error is its write end.
struct StandardErrorPipe {
    StandardErrorPipe() {
        EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        struct stat status {};
        EXPECT_EQ(fstat(fds[1], &status), 0);
        name = QStringLiteral("%1:%2").arg(status.st_dev).arg(status.st_ino);
    }
    ~StandardErrorPipe() {
        for (const int fd : fds) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }
    QByteArray readAll() {
        close(fds[1]);
        fds[1] = -1;
        QByteArray text;
        char buffer[4096];
        for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) {
            text.append(buffer, got);
        }
        return text;
    }

    int fds[2] = {-1, -1};
    QString name;  // "device:inode", as JOURNAL_STREAM gives it
};

struct JournalRun {
    QTemporaryDir dir;
    StandardErrorPipe errors;
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
};

bool LineMatches(const QByteArray& line, const QString& expected) {
    const QByteArray want = expected.toUtf8();
    return want.endsWith("...") ? line.startsWith(want.chopped(3)) : line == want;
}

TEST(OutcomeReport, InTheJournalEveryLineHasItsPriorityAndTheLastTellsTheOutcome) {
    Endpoint endpoint;
    ClosedLoopbackPort closed;
    const QString down =
        QStringLiteral("http://bob:%1@127.0.0.1:%2/x").arg(kSecret).arg(closed.port());
    const QString held = endpoint.url("/hold");
    const QString ok = endpoint.url("/ok");
    const QString erreur = endpoint.url("/erreur");
    const QString connectError =
        "Failed to connect to 127.0.0.1 port " + QString::number(closed.port()) + "...";
    const QString run = QStringLiteral("The run \"Nightly\" to %1 ");
    const QString noDisplay = QStringLiteral(
        "<5>No display (neither DISPLAY nor WAYLAND_DISPLAY is "
        "set): running headless...");

    const std::vector<JournalCase> cases = {
        {"failed",
         Stream::Journal,
         {down, "Nightly", "NOFILE"},
         false,
         {noDisplay, "<3>Error: " + connectError,
          "<3>" + run.arg(Masked(down)) + "failed: Something bad happened: " + connectError}},
        {"failed by an answer of two lines",
         Stream::Journal,
         {erreur, "Nightly", "NOFILE"},
         false,
         {noDisplay, "<3>" + run.arg(Masked(erreur)) + "failed: Erreur: site 7", "<3>inconnu"}},
        {"stopped",
         Stream::Journal,
         {held, "Nightly", "NOFILE"},
         true,
         {noDisplay,
          "<4>" + run.arg(Masked(held)) +
              "was stopped: Something bad happened: stopped by SIGTERM during the transfer: the "
              "whole request was sent and no answer had come; the server may have all of it"}},
        {"succeeded",
         Stream::Journal,
         {ok, "Nightly", "NOFILE"},
         false,
         {noDisplay, "<6>" + run.arg(Masked(ok)) + "succeeded: OK"}},
        {"command line refused",
         Stream::Journal,
         {ok, "Nightly", "absent.txt"},
         false,
         {noDisplay, "<5>le fichier absent.txt n'existe pas ",
          "<3>The command line was refused, so the run did not start: le fichier absent.txt "
          "n'existe pas "}},
        {"no argument: started for the manual commands",
         Stream::Journal,
         {},
         false,
         {noDisplay, "<5>Erreur dans les paramètres - utilisation : ...",
          "<6>Started without a command line, for the manual commands: Erreur dans les "
          "paramètres..."}},
        {"no JOURNAL_STREAM",
         Stream::NoVariable,
         {down, "Nightly", "NOFILE"},
         false,
         {"No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running headless...",
          "Error: " + connectError}},
        {"JOURNAL_STREAM names another stream (redirected since)",
         Stream::AnotherStream,
         {down, "Nightly", "NOFILE"},
         false,
         {"No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running headless...",
          "Error: " + connectError}},
    };

    StandardErrorPipe another;
    std::vector<JournalRun> runs(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(runs[i].dir.isValid());
        QProcess& process = *runs[i].process;
        process.setWorkingDirectory(runs[i].dir.path());
        // As a service starts it: no display, standard error to the journal.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "JOURNAL_STREAM"}) {
            env.remove(QLatin1String(name));
        }
        if (cases[i].stream == Stream::Journal) {
            env.insert(QStringLiteral("JOURNAL_STREAM"), runs[i].errors.name);
        } else if (cases[i].stream == Stream::AnotherStream) {
            env.insert(QStringLiteral("JOURNAL_STREAM"), another.name);
        }
        process.setProcessEnvironment(env);
        const int errorsFd = runs[i].errors.fds[1];
        process.setChildProcessModifier([errorsFd] { dup2(errorsFd, STDERR_FILENO); });
        process.start(ProgramPath(), cases[i].arguments);
    }
    ASSERT_TRUE(WaitFor([&] { return endpoint.held() == 1; }, 30000));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].stopDuringTransfer) {
            kill(static_cast<pid_t>(runs[i].process->processId()), SIGTERM);
        }
    }

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const JournalCase& c = cases[i];
        ASSERT_TRUE(runs[i].process->waitForFinished(60000)) << c.name;
        const QList<QByteArray> lines = runs[i].errors.readAll().split('\n');
        ASSERT_EQ(lines.size(), c.lines.size() + 1) << c.name << ":\n"
                                                    << lines.join('\n').toStdString();
        EXPECT_TRUE(lines.back().isEmpty()) << c.name << ": the last line is not ended";
        for (qsizetype line = 0; line < c.lines.size(); ++line) {
            EXPECT_TRUE(LineMatches(lines[line], c.lines[line]))
                << c.name << ", line " << line + 1 << ": " << lines[line].toStdString()
                << "\n  expected: " << c.lines[line].toStdString();
            EXPECT_FALSE(lines[line].contains(kSecret)) << c.name;
        }
    }
}

#else

TEST(OutcomeReport, InTheJournalEveryLineHasItsPriorityAndTheLastTellsTheOutcome) {
    GTEST_SKIP() << "Windows has no journal; its runs report to the event log instead";
}

#endif

}  // namespace
