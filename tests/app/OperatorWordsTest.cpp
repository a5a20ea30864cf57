// What an operator reads after a night's run, for the mistakes and faults that happen: the
// program (with a fast schedule) runs headless with standard error as cron gives it (a pipe),
// against servers the test starts on loopback, a TLS one with its own CA, tinyproxy asking for
// credentials, a closed port. Each case asserts the exit code, and the words a person needs in
// standard error's one line and in both files: whether anything reached the server, what to do
// next. A run that worked writes nothing to standard error at all.
#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPort.h"
#include "RawServer.h"
#include "RecordingServer.h"
#include "Sockets.h"
#include "TestPki.h"
#include "Tinyproxy.h"
#include "WindowTestSupport.h"

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace {

#ifndef _WIN32

using namespace tavrel::test;

const char* const kSecret = "S3cr3tPW";

// Takes part of a request's body and resets the connection: the server may have part of it.
class ResettingServer {
  public:
    ResettingServer() : listener_(sockets::BindLoopback(true, port_, "no loopback port")) {
        thread_ = std::thread([this] {
            while (!done_) {
                if (sockets::pollOne(listener_, 50) <= 0) {
                    continue;
                }
                const sockets::Socket s = ::accept(listener_, nullptr, nullptr);
                if (s == sockets::kInvalid) {
                    continue;
                }
                char buffer[65536];
                (void)sockets::recvSome(s, buffer, sizeof buffer);
                const linger reset{1, 0};
                ::setsockopt(s, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                sockets::close(s);
            }
        });
    }
    ~ResettingServer() {
        done_ = true;
        thread_.join();
        sockets::close(listener_);
    }
    ResettingServer(const ResettingServer&) = delete;
    ResettingServer& operator=(const ResettingServer&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/import"; }

  private:
    int port_ = 0;
    sockets::Socket listener_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// One run of the seamed program in a folder of its own, standard error a pipe.
struct OperatorRun {
    QTemporaryDir dir;
    QProcess process;

    QString path(const QString& name) const { return dir.filePath(name); }
    QByteArray read(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QString write(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }
    // A file of `size` zero bytes that takes no room on the disk.
    QString writeSparse(const QString& name, qint64 size) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
        return path(name);
    }
};

QString DailyLogName() {
    return QStringLiteral("Log%1.log").arg(QDate::currentDate().toString(u"yyyyMMdd"));
}

QString WithSecret(const std::string& url) {
    return QString::fromStdString(url).replace(QLatin1String("://"),
                                               QStringLiteral("://bob:%1@").arg(kSecret));
}

enum class Files { Both, ResultsOnly, None };

struct Case {
    const char* name;  // the mistake or fault
    std::function<QStringList(OperatorRun&)> arguments;
    int exitCode;  // -1: ended by SIGTERM
    // The words standard error's outcome line holds; none: the run worked and it says nothing.
    std::vector<std::string> line;
    // The words both files hold (or the results file alone), where the run wrote them.
    std::vector<std::string> files;
    Files where = Files::Both;
    std::string seams = {};
    std::vector<std::pair<QString, QString>> env = {};
    // Once started: what the test does to the run (a signal at its moment).
    std::function<void(OperatorRun&)> drive = {};
    bool memoryLimited = false;
};

bool Holds(const QByteArray& text, const std::string& words) {
    return text.contains(QByteArray::fromStdString(words));
}

TEST(OperatorWords, EachFaultSaysWhatReachedTheServerAndWhatToDoNext) {
    RecordingServer server;
    server.setResponse("/ok", {200, {}, "OK: 12 rows imported"});
    server.setResponse("/import", {200, {}, "{\"imported\": 2}"});
    server.setResponse("/s503", {503, {{"Retry-After", "120"}}, "maintenance until 03:30"});
    ClosedLoopbackPort closed;
    const std::string down = "http://127.0.0.1:" + std::to_string(closed.port()) + "/import";
    RawServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nImpor");
    ResettingServer resetting;
    TestPki pki;
    const TlsIdentity expired =
        pki.issueServerCertificate("IP:127.0.0.1", TestPki::Validity::Expired);
    RecordingServer expiredServer(expired);
    TestPki foreignCa("Somebody Else's CA");
    const TlsIdentity foreign = foreignCa.issueServerCertificate("IP:127.0.0.1");
    RecordingServer foreignServer(foreign);
    const Tinyproxy proxy("BasicAuth proxyuser proxypass\n");
    const std::string caSeam = "ca-file=" + pki.caFile().string();
    const std::string plainPort = std::to_string(server.port());
    const std::string closedProxy = "http://127.0.0.1:" + std::to_string(closed.port());

    const auto notify = [&](const std::string& path) {
        return [&server, path](OperatorRun&) -> QStringList {
            return {WithSecret(server.url(path)), "Nightly", "NOFILE"};
        };
    };
    const auto post = [](const std::string& url) {
        return [url](OperatorRun& run) -> QStringList {
            return {WithSecret(url), "Nightly",
                    run.write("data.txt", "{\r\n \"rows\": [1]\r\n}\r\n")};
        };
    };
    const auto sigtermWhenResultsHold = [](const char* text) {
        return [text](OperatorRun& run) {
            for (int i = 0; i < 1000 && !run.read("TavrelResults.log").contains(text); ++i) {
                QThread::msleep(20);
            }
            kill(static_cast<pid_t>(run.process.processId()), SIGTERM);
        };
    };
    const char* const kNothing = "nothing was sent";
    const char* const kAccepted = "the server accepted the data (status 200): do not send it again";

    std::vector<Case> cases = {
        {"a notification that worked", notify("/ok"), 0, {}, {"OK: 12 rows imported"}},
        {"a JSON post that worked", post(server.url("/import")), 0, {}, {"{\"imported\": 2}"}},
        {"the server is down", post(down), 1, {"failed (exit code 1)", kNothing}, {kNothing}},
        {"a URL without its scheme",
         [&](OperatorRun&) -> QStringList {
             return {QStringLiteral("127.0.0.1:%1/ok").arg(server.port()), "Nightly", "NOFILE"};
         },
         1,
         {"write http:// or https:// in front of it", kNothing},
         {"write http:// or https:// in front of it", kNothing}},
        {"a space in the URL",
         [&](OperatorRun&) -> QStringList {
             return {QStringLiteral("http://127.0.0.1:%1/sync site").arg(server.port()), "Nightly",
                     "NOFILE"};
         },
         1,
         {"character " + std::to_string(24 + plainPort.size() - 1) + " is a space", kNothing},
         {"is a space: write it as %20"}},
        {"a notification the server refuses for a while",
         notify("/s503"),
         1,
         {"(Service Unavailable)", "said: \"maintenance until 03:30\"",
          "tried again after 120 seconds", "did not accept the notification"},
         {"(Service Unavailable)", "tried again after 120 seconds"}},
        {"a JSON post the server refuses for a while",
         post(server.url("/s503")),
         1,
         {"did not accept the data (status 503)", "tried again after 120 seconds",
          "\"maintenance until 03:30\""},
         // The files hold the answer, as always for an answered post.
         {"maintenance until 03:30"}},
        {"the daily log cannot be written after the server took the data",
         [&](OperatorRun& run) {
             QDir(run.dir.path()).mkdir(DailyLogName());
             return post(server.url("/import"))(run);
         },
         1,
         {"the server answered 200 OK, then:", kAccepted},
         {kAccepted},
         Files::ResultsOnly},
        {"the one-line copy cannot be written",
         [&](OperatorRun& run) {
             QDir(run.dir.path()).mkdir(QStringLiteral("data.json"));
             return post(server.url("/import"))(run);
         },
         1,
         {"data.json", kNothing},
         {"data.json", kNothing}},
        {"the answer is cut after a 200", post(cut.url("/import")), 1, {kAccepted}, {kAccepted}},
        {"the connection is reset while the data is sent",
         [&](OperatorRun& run) -> QStringList {
             return {WithSecret(resetting.url()), "Nightly",
                     run.write("data.txt", QByteArray(4 * 1024 * 1024, 'x'))};
         },
         1,
         {"the server may have part or all of the data"},
         {"the server may have part or all of the data"}},
        {"https to a port that speaks plain HTTP",
         post("https://127.0.0.1:" + plainPort + "/import"),
         1,
         {"answered without TLS", "write http:// instead of https://", kNothing},
         {"answered without TLS", kNothing}},
        {"a certificate that expired",
         post(expiredServer.url("/import")),
         1,
         {"(\"CN=tavrel test server\") expired on 20", "must renew it", kNothing},
         {"expired on 20", kNothing},
         Files::Both,
         caSeam},
        {"a certificate from a CA the system does not trust",
         post(foreignServer.url("/import")),
         1,
         {"was issued by \"CN=Somebody Else's CA\"", "does not hold", "update-ca-certificates",
          kNothing},
         {"does not hold", kNothing}},
        {"a proxy that is not there",
         notify("/ok"),
         1,
         {"it is the proxy that cannot be reached", "change http_proxy", kNothing},
         {"it is the proxy that cannot be reached", kNothing},
         Files::Both,
         {},
         {{"http_proxy", QString::fromStdString(closedProxy)}}},
        {"NOFLE for NOFILE",
         [&](OperatorRun&) -> QStringList {
             return {WithSecret(server.url("/ok")), "Nightly", "NOFLE"};
         },
         2,
         {"le fichier NOFLE n'existe pas (pour n'envoyer aucun fichier, écrivez NOFILE)", kNothing},
         {},
         Files::None},
        {"stopped once the outcome is logged",
         notify("/ok"),
         -1,
         {"was stopped (ended by SIGTERM)",
          "its outcome stands: the answer \"OK: 12 rows imported\""},
         {"its outcome stands: the answer \"OK: 12 rows imported\""},
         Files::Both,
         "tick-ms=300",
         {},
         sigtermWhenResultsHold("OK: 12 rows imported")},
        {"killed before the transfer: the results file says the run started",
         [&](OperatorRun& run) {
             run.write("TavrelResults.log", "OK: yesterday's answer\r\n");
             return notify("/ok")(run);
         },
         -2,
         {},
         {" Run started: nothing has been sent yet."},
         Files::ResultsOnly,
         "tick-ms=1000",
         {},
         [](OperatorRun& run) {
             for (int i = 0; i < 500 && !run.read("TavrelResults.log").contains("Run started");
                  ++i) {
                 QThread::msleep(10);
             }
             kill(static_cast<pid_t>(run.process.processId()), SIGKILL);
         }},
    };
    if (proxy.started()) {
        const std::vector<std::pair<QString, QString>> asks = {
            {"http_proxy", QString::fromStdString(proxy.url())}};
        const std::vector<std::string> words = {"The proxy refused the request: 407",
                                                "write them into http_proxy",
                                                "nothing reached the server"};
        cases.push_back({"a proxy that asks for credentials, for a notification",
                         notify("/ok"),
                         1,
                         words,
                         words,
                         Files::Both,
                         {},
                         asks});
        cases.push_back({"a proxy that asks for credentials, for a JSON post",
                         post(server.url("/import")),
                         1,
                         words,
                         words,
                         Files::Both,
                         {},
                         asks});
    } else {
        std::printf("The proxy cases are left out: %s\n", proxy.whyNot().c_str());
    }
#if !defined(__SANITIZE_ADDRESS__)
    // A run whose address space is too small for its data file (AddressSanitizer needs more
    // than any such limit to start at all).
    cases.push_back({"memory too short for the data file",
                     [&](OperatorRun& run) -> QStringList {
                         return {WithSecret(server.url("/import")), "Nightly",
                                 // Larger than the whole address space the run may have.
                                 run.writeSparse("data.txt", 700LL * 1024 * 1024)};
                     },
                     1,
                     {"File too large to post", "not enough memory for it", kNothing},
                     {"not enough memory for it", kNothing},
                     Files::Both,
                     {},
                     {},
                     {},
                     true});
#endif

    std::vector<std::unique_ptr<OperatorRun>> runs;
    for (const Case& c : cases) {
        auto run = std::make_unique<OperatorRun>();
        ASSERT_TRUE(run->dir.isValid());
        run->process.setWorkingDirectory(run->dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // As cron starts it: no display, standard error a pipe, no proxy but the case's.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "JOURNAL_STREAM",
                                 "http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY", "XDG_RUNTIME_DIR"}) {
            env.remove(QLatin1String(name));
        }
        for (const auto& [name, value] : c.env) {
            env.insert(name, value);
        }
        env.insert(QStringLiteral("TAVREL_TEST_SEAMS"),
                   QString::fromStdString(c.seams.empty() ? "tick-ms=50" : c.seams));
        run->process.setProcessEnvironment(env);
        if (c.memoryLimited) {
            run->process.setChildProcessModifier([] {
                const rlimit limit{600L * 1024 * 1024, 600L * 1024 * 1024};
                setrlimit(RLIMIT_AS, &limit);
            });
        }
        run->process.start(SeamedProgramPath(), c.arguments(*run));
        runs.push_back(std::move(run));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i].drive) {
            cases[i].drive(*runs[i]);
        }
    }

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        OperatorRun& run = *runs[i];
        ASSERT_TRUE(run.process.waitForFinished(60000)) << c.name;
        if (c.exitCode >= 0) {
            EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit) << c.name;
            EXPECT_EQ(run.process.exitCode(), c.exitCode) << c.name;
        } else {
            EXPECT_EQ(run.process.exitCode(), c.exitCode == -1 ? SIGTERM : SIGKILL) << c.name;
        }
        const QByteArray errors = run.process.readAllStandardError();
        const QList<QByteArray> lines = errors.trimmed().split('\n');
        if (c.line.empty()) {
            // Quiet when it worked (and a run killed outright says nothing at all).
            EXPECT_EQ(errors.toStdString(), "") << c.name;
        } else {
            // The headless notice, held back till now, and the one outcome line.
            ASSERT_EQ(lines.size(), 2) << c.name << ":\n" << errors.toStdString();
            EXPECT_TRUE(lines[0].startsWith("No display")) << c.name;
            for (const std::string& words : c.line) {
                EXPECT_TRUE(Holds(lines[1], words))
                    << c.name << ": no \"" << words << "\" in " << lines[1].toStdString();
            }
        }
        const QByteArray results = run.read("TavrelResults.log");
        const QByteArray daily = run.read(DailyLogName());
        if (c.where == Files::None) {
            EXPECT_EQ(results, "<missing>") << c.name;
            EXPECT_EQ(daily, "<missing>") << c.name;
        }
        for (const std::string& words : c.files) {
            EXPECT_TRUE(Holds(results, words))
                << c.name << ": no \"" << words
                << "\" in the results file: " << results.toStdString();
            if (c.where == Files::Both) {
                EXPECT_TRUE(Holds(daily, words)) << c.name << ": no \"" << words
                                                 << "\" in the daily log: " << daily.toStdString();
            }
        }
        for (const QByteArray& text : {errors, results, daily}) {
            EXPECT_FALSE(text.contains(kSecret)) << c.name << ": " << text.toStdString();
        }
    }
    // Nothing but the runs that were meant to reach them did.
    EXPECT_EQ(expiredServer.requestCount() + foreignServer.requestCount(), 0u);
}

#else

TEST(OperatorWords, EachFaultSaysWhatReachedTheServerAndWhatToDoNext) {
    GTEST_SKIP() << "the cases stand on tinyproxy, OpenSSL's words and signals; on Windows the "
                    "same words come from the same code, checked in-process";
}

#endif

}  // namespace
