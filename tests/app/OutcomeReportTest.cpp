// The real program tells how each run ended where it is looked for, once, in one line: on Linux,
// when its standard error is the systemd journal's stream (named in JOURNAL_STREAM), every line
// carries its priority and the last one gives the outcome; on a terminal the same lines without
// the priority; for a reader who comes later (cron's mail, a pipe, a file) nothing at all when
// the run worked, and otherwise the headless notice and the outcome's line. The runs go in
// parallel, so the successful ones' fifteen seconds hold the others' too. Windows'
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
#include <pty.h>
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

// Who reads standard error: the journal, cron (a pipe, no JOURNAL_STREAM), a pipe that a
// JOURNAL_STREAM inherited from systemd does not name (redirected since), a person at a terminal.
enum class Stream { Journal, Cron, AnotherStream, Terminal };

struct JournalCase {
    const char* name;
    Stream stream;
    QStringList arguments;
    bool stopDuringTransfer;
    QStringList lines;  // standard error's lines, each exactly or, ending in "...", its start
};

// A pipe that stands for the journal's stream, or a terminal: the program's standard error is its
// write end (the terminal's own side).
struct StandardErrorPipe {
    explicit StandardErrorPipe(bool terminal = false) {
        if (terminal) {
            EXPECT_EQ(openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr), 0);
            fcntl(fds[0], F_SETFD, FD_CLOEXEC);
            fcntl(fds[1], F_SETFD, FD_CLOEXEC);
        } else {
            EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
        }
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
    // Everything written, once the program has ended; a terminal's CR LF read as LF.
    QByteArray readAll() {
        close(fds[1]);
        fds[1] = -1;
        QByteArray text;
        char buffer[4096];
        for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) {
            text.append(buffer, got);
        }
        return text.replace("\r\n", "\n");
    }

    int fds[2] = {-1, -1};
    QString name;  // "device:inode", as JOURNAL_STREAM gives it
};

struct JournalRun {
    explicit JournalRun(bool terminal) : errors(std::make_unique<StandardErrorPipe>(terminal)) {}
    QTemporaryDir dir;
    std::unique_ptr<StandardErrorPipe> errors;
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
};

// "..." in the expected line stands for any text there.
bool LineMatches(const QByteArray& line, const QString& expected) {
    const QList<QByteArray> pieces = expected.toUtf8().replace("...", "\x01").split('\x01');
    if (pieces.size() == 1) {
        return line == pieces.front();
    }
    if (!line.startsWith(pieces.front()) || !line.endsWith(pieces.back())) {
        return false;
    }
    qsizetype at = pieces.front().size();
    for (qsizetype i = 1; i + 1 < pieces.size(); ++i) {
        at = line.indexOf(pieces[i], at);
        if (at < 0) {
            return false;
        }
        at += pieces[i].size();
    }
    return line.size() - pieces.back().size() >= at;
}

TEST(OutcomeReport, EachReaderOfStandardErrorGetsTheOutcomeOnce) {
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
    const QString notice = QStringLiteral(
        "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running headless...");
    const QString noDisplay = "<5>" + notice;
    const QString failedLine =
        "failed (exit code 1): Something bad happened: " + connectError + "; nothing was sent";

    const std::vector<JournalCase> cases = {
        {"failed",
         Stream::Journal,
         {down, "Nightly", "NOFILE"},
         false,
         {noDisplay, "<3>" + run.arg(Masked(down)) + failedLine}},
        {"failed by an answer of two lines: its first",
         Stream::Journal,
         {erreur, "Nightly", "NOFILE"},
         false,
         {noDisplay, "<3>" + run.arg(Masked(erreur)) +
                         "failed (exit code 1): the server answered 200 OK with an error "
                         "(\"Erreur\" in its answer): \"Erreur: site 7\" [...]"}},
        {"stopped",
         Stream::Journal,
         {held, "Nightly", "NOFILE"},
         true,
         {noDisplay,
          "<4>" + run.arg(Masked(held)) +
              "was stopped (ended by SIGTERM): Something bad happened: stopped by SIGTERM during "
              "the transfer: the whole request was sent and no answer had come; the server may "
              "have all of it"}},
        {"succeeded",
         Stream::Journal,
         {ok, "Nightly", "NOFILE"},
         false,
         {noDisplay, "<6>" + run.arg(Masked(ok)) +
                         "succeeded (exit code 0): the server answered 200 OK: \"OK\""}},
        {"command line refused",
         Stream::Journal,
         {ok, "Nightly", "absent.txt"},
         false,
         {noDisplay, "<3>The command line was refused, so the run \"Nightly\" to " + Masked(ok) +
                         " did not start (exit code 2): le fichier absent.txt n'existe pas ; "
                         "nothing was sent"}},
        {"no argument: started for the manual commands, an error by its exit code",
         Stream::Journal,
         {},
         false,
         {noDisplay,
          "<3>Started without a command line, for the manual commands (exit code 2): "
          "Erreur dans les paramètres..."}},
        {"cron: a success says nothing", Stream::Cron, {ok, "Nightly", "NOFILE"}, false, {}},
        {"cron: a failure, after the notice held back",
         Stream::Cron,
         {down, "Nightly", "NOFILE"},
         false,
         {notice, run.arg(Masked(down)) + failedLine}},
        {"cron: a stop",
         Stream::Cron,
         {held, "Nightly", "NOFILE"},
         true,
         {notice, run.arg(Masked(held)) + "was stopped (ended by SIGTERM): Something bad "
                                          "happened: stopped by SIGTERM during the transfer..."}},
        {"cron: a refusal",
         Stream::Cron,
         {ok, "Nightly", "NOFLE"},
         false,
         {notice, "The command line was refused, so the run \"Nightly\" to " + Masked(ok) +
                      QString::fromUtf8(" did not start (exit code 2): le fichier NOFLE n'existe "
                                        "pas (pour n'envoyer aucun fichier, écrivez NOFILE); "
                                        "nothing was sent")}},
        {"JOURNAL_STREAM names another stream (redirected since)",
         Stream::AnotherStream,
         {down, "Nightly", "NOFILE"},
         false,
         {notice, run.arg(Masked(down)) + failedLine}},
        {"a terminal: the notice at once, then the success",
         Stream::Terminal,
         {ok, "Nightly", "NOFILE"},
         false,
         {notice,
          run.arg(Masked(ok)) + "succeeded (exit code 0): the server answered 200 OK: \"OK\""}},
        {"a terminal: a failure",
         Stream::Terminal,
         {down, "Nightly", "NOFILE"},
         false,
         {notice, run.arg(Masked(down)) + failedLine}},
    };

    StandardErrorPipe another;
    std::vector<JournalRun> runs;
    for (const JournalCase& c : cases) {
        runs.emplace_back(c.stream == Stream::Terminal);
    }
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
            env.insert(QStringLiteral("JOURNAL_STREAM"), runs[i].errors->name);
        } else if (cases[i].stream == Stream::AnotherStream) {
            env.insert(QStringLiteral("JOURNAL_STREAM"), another.name);
        }
        process.setProcessEnvironment(env);
        const int errorsFd = runs[i].errors->fds[1];
        process.setChildProcessModifier([errorsFd] { dup2(errorsFd, STDERR_FILENO); });
        process.start(ProgramPath(), cases[i].arguments);
    }
    ASSERT_TRUE(WaitFor([&] { return endpoint.held() == 2; }, 30000));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].stopDuringTransfer) {
            kill(static_cast<pid_t>(runs[i].process->processId()), SIGTERM);
        }
    }

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const JournalCase& c = cases[i];
        ASSERT_TRUE(runs[i].process->waitForFinished(60000)) << c.name;
        const QList<QByteArray> lines = runs[i].errors->readAll().split('\n');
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

TEST(OutcomeReport, EachReaderOfStandardErrorGetsTheOutcomeOnce) {
    GTEST_SKIP() << "Windows has no journal; its runs report to the event log instead";
}

#endif

}  // namespace
