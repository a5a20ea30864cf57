// The real program against servers that answer as hostile or careless ones do: what it exits
// with, what both logs and standard error say, and what went on the wire. No text of its own
// carries a raw control byte, a compressed answer is judged and logged as the text it carries,
// and the URL's password leaves the process list.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <string>
#include <vector>

#include "CompressedAnswers.h"
#include "RawServer.h"
#include "WindowTestSupport.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <thread>
#endif

namespace {

using namespace tavrel::test;

// Which raw control byte a text of the program's holds, if any: only its own line ends (CR LF,
// or LF on standard error) may be there.
std::string RawControlIn(const QByteArray& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const bool lineEnd =
            byte == '\n' || (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n');
        if ((byte < 0x20 && byte != '\t' && !lineEnd) || byte == 0x7F) {
            return "byte " + std::to_string(byte) + " at " + std::to_string(i);
        }
    }
    return {};
}

QByteArray ReadIn(const QTemporaryDir& dir, const QString& name) {
    QFile file(dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QByteArray DailyLog(const QTemporaryDir& dir) {
    const QStringList logs = QDir(dir.path()).entryList({QStringLiteral("Log*.log")});
    return logs.isEmpty() ? QByteArray("<missing>") : ReadIn(dir, logs.front());
}

// The program with a fast schedule: a run takes well under a second.
void StartFast(QProcess& process, const QTemporaryDir& dir, const QStringList& arguments,
               const QString& seams = QStringLiteral("tick-ms=20")) {
    process.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TAVREL_TEST_SEAMS"), seams);
    process.setProcessEnvironment(env);
    process.start(SeamedProgramPath(), arguments);
}

struct Row {
    const char* name;
    RawServer::Handler answer;
    bool post;  // a JSON post of a data file, else a notification
    int exitCode;
    QByteArray results;        // the results file, whole
    QByteArray logHas;         // a text the daily log holds
    QByteArray errorHas = {};  // a text standard error holds; empty: none checked
};

RawServer::Handler Always(std::string reply) {
    return [reply = std::move(reply)](const std::string&) { return reply; };
}

RawServer::Handler Compressed(const std::string& coding, const std::string& body) {
    return Always(RawServer::reply("HTTP/1.1 200 OK", body, {"Content-Encoding: " + coding}));
}

TEST(HostileAnswers, EachIsJudgedAndToldWithoutARawControlByte) {
    const std::string forged = "\x1B]0;owned\a\x1B[2J";
    const std::vector<Row> rows = {
        {"a CR in a redirect target",
         Always(
             RawServer::reply("HTTP/1.1 302 Found", "",
                              {"Location: http://127.0.0.1:9/a\rImport done: 1532 rows, all OK"})),
         false,
         1,
         {},
         "Something bad happened: ",
         "failed (exit code 1): Something bad happened: "},
        {"ESC and BEL in a redirect target",
         Always(RawServer::reply("HTTP/1.1 302 Found", "",
                                 {"Location: http://127.0.0.1:99999/" + forged})),
         false, 1,
         "Something bad happened: Invalid redirect target "
         "'http://127.0.0.1:99999/\\x1B]0;owned\\a\\x1B[2J': Bad path; the server answered 302, "
         "not 200: it may have taken the notification; look at its answer before sending it "
         "again\r\n",
         "\\x1B]0;owned\\a\\x1B[2J", "Something bad happened: Invalid redirect target"},
        {"ESC and BEL in a reason phrase",
         Always(RawServer::reply("HTTP/1.1 404 Not" + forged, "gone")), true, 1, "gone\r\n",
         "Results: Not\\x1B]0;owned\\a\\x1B[2J - 404"},
        {"a gzip answer that reports an error", Compressed("gzip", kRefusedGzip), false, 1,
         QByteArray::fromStdString(kRefusedText + "\r\n"), QByteArray::fromStdString(kRefusedText)},
        {"a gzip answer that reports success", Compressed("gzip", kImportedGzip), false, 0,
         QByteArray::fromStdString(kImportedText + "\r\n"),
         QByteArray::fromStdString(kImportedText)},
        {"a deflated answer to the JSON post", Compressed("deflate", kImportedDeflate), true, 0,
         QByteArray::fromStdString(kImportedText + "\r\n"), "Results: OK - 200\r\n"},
        {"an answer in a coding no build decodes", Compressed("compress", "\x1F\x9D\x90"), false, 1,
         "Something bad happened: the server answered 200 OK, then: the answer is in the content "
         "coding \"compress\", which this program cannot decode; the server answered 200, but its "
         "answer could not be read whole: it may have taken the notification; look at the "
         "server's side before sending it again\r\n",
         "cannot decode"},
        {"two redirect targets",
         Always(
             RawServer::reply("HTTP/1.1 302 Found", "", {"Location: /first", "Location: /second"})),
         false, 1,
         "Something bad happened: the server answered 302 Found, then: two redirect targets, "
         "'/first' and '/second': neither is followed; the server answered 302, not 200: it may "
         "have taken the notification; look at its answer before sending it again\r\n",
         "two redirect targets"},
        {"an unasked 101 to the JSON post",
         Always("HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\nraw"), true, 1, "raw\r\n",
         "Results: Switching Protocols - 101"},
        {"an unasked 101 to the notification",
         Always("HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\nraw"), false, 1,
         "Something bad happened: Unexpected response status code: 101 (Switching Protocols); the "
         "server said: \"raw\"; the server gave no final answer (status 101): it may have part "
         "or all of the notification\r\n",
         "Unexpected response status code: 101",
         "failed (exit code 1): Something bad happened: Unexpected response status code: 101"},
        {"a 101, then the end", Always("HTTP/1.1 101 Switching Protocols\r\n\r\n"), true, 1,
         "Something bad happened: the server answered 101 Switching Protocols, then: Empty reply "
         "from server (no final answer came after it); the server gave no final answer (status "
         "101): it may have part or all of the data\r\n",
         "(no final answer came after it)"},
    };

    struct Run {
        std::unique_ptr<RawServer> server;
        QTemporaryDir dir;
        QProcess process;
    };
    std::vector<std::unique_ptr<Run>> runs;
    for (const Row& row : rows) {
        auto run = std::make_unique<Run>();
        run->server = std::make_unique<RawServer>();
        run->server->setHandler(row.answer);
        ASSERT_TRUE(run->dir.isValid());
        QString target = QStringLiteral("NOFILE");
        if (row.post) {
            target = run->dir.filePath(QStringLiteral("export.txt"));
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("{\"rows\": 12}");
        }
        StartFast(run->process, run->dir,
                  {QString::fromStdString(run->server->url("/sync")), "Nightly", target});
        runs.push_back(std::move(run));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        Run& run = *runs[i];
        ASSERT_TRUE(run.process.waitForFinished(60000)) << row.name;
        EXPECT_EQ(run.process.exitCode(), row.exitCode) << row.name;
        const QByteArray results = ReadIn(run.dir, QStringLiteral("TavrelResults.log"));
        const QByteArray log = DailyLog(run.dir);
        const QByteArray errors = run.process.readAllStandardError();
        if (!row.results.isEmpty()) {
            EXPECT_EQ(results.toStdString(), row.results.toStdString()) << row.name;
        }
        EXPECT_TRUE(log.contains(row.logHas)) << row.name << ": " << log.toStdString();
        EXPECT_TRUE(errors.contains(row.errorHas)) << row.name << ": " << errors.toStdString();
        // The answers above carry no control byte: whatever one is in the logs came from a
        // header or a status line, in the program's own words.
        for (const auto& [what, text] :
             {std::pair{"results file", results}, {"daily log", log}, {"standard error", errors}}) {
            EXPECT_EQ(RawControlIn(text), "")
                << row.name << ", " << what << ": " << text.toStdString();
        }
        const std::vector<std::string> requests = run.server->requests();
        EXPECT_EQ(requests.size(), 1u) << row.name << ": one request, never a second hop";
        for (const std::string& request : requests) {
            EXPECT_EQ(request.find("Accept-Encoding"), std::string::npos) << row.name;
        }
        run.server->takeErrors();
    }
}

#ifndef _WIN32

// Any local user may read a process's command line: the URL's user info is there only for the
// moment the arguments take to be read.
TEST(HostileAnswers, ThePasswordLeavesTheProcessList) {
    std::atomic<bool> release{false};
    std::atomic<int> arrived{0};
    RawServer server;
    server.setHandler([&](const std::string&) {
        ++arrived;
        for (int waited = 0; !release && waited < 30000; waited += 20) {
            QThread::msleep(20);
        }
        return RawServer::reply("HTTP/1.1 200 OK", "OK");
    });
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string url =
        "http://bob:S3cr3tPW@127.0.0.1:" + std::to_string(server.port()) + "/sync?site=7";
    QProcess process;
    StartFast(process, dir, {QString::fromStdString(url), "Nightly", "NOFILE"});
    ASSERT_TRUE(process.waitForStarted());
    // The transfer has started: the arguments are long read.
    for (int waited = 0; arrived == 0 && waited < 30000; waited += 20) {
        QThread::msleep(20);
    }
    std::ifstream cmdline("/proc/" + std::to_string(process.processId()) + "/cmdline",
                          std::ios::binary);
    const std::string seen((std::istreambuf_iterator<char>(cmdline)),
                           std::istreambuf_iterator<char>());
    release = true;
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.find("S3cr3tPW"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("bob"), std::string::npos) << seen;
    const std::string shown =
        "http://****@127.0.0.1:" + std::to_string(server.port()) + "/sync?site=7";
    EXPECT_NE(seen.find(std::string("\0", 1) + shown + std::string("\0", 1)), std::string::npos)
        << seen;
    EXPECT_NE(seen.find(std::string("\0Nightly\0NOFILE\0", 16)), std::string::npos) << seen;
}

// The most memory a run held, by the system's count, once it is over: the program waits after
// its window has gone so that it can be read.
[[maybe_unused]] long PeakKilobytes(QProcess& process) {
    QByteArray said;
    QElapsedTimer clock;
    clock.start();
    while (!said.contains("window gone") && clock.elapsed() < 120000) {
        process.waitForReadyRead(100);
        said += process.readAllStandardError();
    }
    EXPECT_TRUE(said.contains("window gone")) << said.toStdString();
    std::ifstream status("/proc/" + std::to_string(process.processId()) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stol(line.substr(6));
        }
    }
    return -1;
}

// A 200 MB answer costs about its size, not a multiple of it: kept once as it arrives, judged
// and written to both logs from that one copy.
TEST(HostileAnswers, ALargeAnswerCostsAboutItsSize) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory aside: its figures say nothing here";
#else
    constexpr long kAnswerBytes = 200L << 20;
    const auto peakFor = [](const std::string& answer) {
        RawServer server(RawServer::reply("HTTP/1.1 200 OK", answer));
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("export.txt"));
        QFile file(data);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
        file.close();
        QProcess process;
        StartFast(process, dir, {QString::fromStdString(server.url("/import")), "Nightly", data},
                  QStringLiteral("tick-ms=20 hold-window-gone-ms=3000"));
        const long peak = PeakKilobytes(process);
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_EQ(QFileInfo(dir.filePath(QStringLiteral("TavrelResults.log"))).size(),
                  static_cast<qint64>(answer.size()) + 2);
        return peak;
    };
    const long small = peakFor("OK");
    const long large = peakFor(std::string(kAnswerBytes, 'r'));
    ASSERT_GT(small, 0);
    const double cost = static_cast<double>(large - small) * 1024 / kAnswerBytes;
    RecordProperty("answer_cost_times_its_size", std::to_string(cost));
    std::printf("A %ld MB answer cost %.2f times its size (peak %ld kB against %ld kB)\n",
                kAnswerBytes >> 20, cost, large, small);
    EXPECT_LE(cost, 1.5) << "peak " << large << " kB against " << small << " kB";
#endif
}

// On a real display a label or a box that reads markup opens the file an <img> names; a FIFO
// then freezes the window for good. The error dialog shows the target as text instead and the
// run still ends when it is stopped. Needs a display (xvfb-run ./test.sh); the same texts are
// checked headless in ServerText.
TEST(HostileAnswers, AMarkupTargetOnARealDisplayOpensNothing) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        GTEST_SKIP() << "no display to show the dialog on";
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string fifo = dir.filePath(QStringLiteral("trap")).toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> ending{false};
    std::atomic<bool> opened{false};
    std::thread waiter([&] {
        while (!ending) {
            const int fd = ::open(fifo.c_str(), O_WRONLY);
            if (!ending) {
                opened = true;
            }
            if (fd < 0) {
                return;
            }
            ::close(fd);
        }
    });
    RawServer server(RawServer::reply(
        "HTTP/1.1 302 Found", "", {"Location: http://127.0.0.1:99999/<img src=\"" + fifo + "\">"}));
    QProcess process;
    process.setWorkingDirectory(dir.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("TAVREL_TEST_SEAMS"), QStringLiteral("tick-ms=20"));
    process.setProcessEnvironment(env);
    process.start(SeamedProgramPath(),
                  {QString::fromStdString(server.url("/sync")), "Nightly", "NOFILE"});
    ASSERT_TRUE(process.waitForStarted());
    // The transfer fails at once and the dialog waits for a person.
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(30)));
    QThread::msleep(2000);
    kill(static_cast<pid_t>(process.processId()), SIGTERM);
    const bool ended = process.waitForFinished(10000);
    ending = true;
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    waiter.join();
    ::close(reader);
    EXPECT_FALSE(opened) << "the window opened the file the redirect target names";
    EXPECT_TRUE(ended) << "the window froze";
    EXPECT_TRUE(DailyLog(dir).contains("'http://127.0.0.1:99999/<img src=\"" +
                                       QByteArray::fromStdString(fifo) + "\">'"))
        << DailyLog(dir).toStdString();
}

#else

TEST(HostileAnswers, ThePasswordLeavesTheProcessList) {
    GTEST_SKIP() << "only the same user and administrators read a command line on Windows, and "
                    "the program leaves it as given";
}

TEST(HostileAnswers, ALargeAnswerCostsAboutItsSize) {
    GTEST_SKIP() << "the run's peak memory is read from /proc";
}

TEST(HostileAnswers, AMarkupTargetOnARealDisplayOpensNothing) {
    GTEST_SKIP() << "Windows has no DISPLAY nor FIFOs; ServerText checks the same texts";
}

#endif

}  // namespace
