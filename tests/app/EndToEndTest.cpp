// The real program, started as a scheduler would, on the offscreen platform with the real
// timer: one request, the close about fifteen seconds after start, the files it leaves, and
// its exit code.
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>

#include "RecordingServer.h"
#include "WindowTestSupport.h"

namespace {

using tavrel::test::RecordingServer;

struct RunResult {
    int exitCode;
    qint64 seconds;
};

class EndToEnd : public InTempDir {
  protected:
    RunResult runProgram(const QStringList& arguments) {
        QProcess program;
        program.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        QElapsedTimer clock;
        clock.start();
        program.start(ProgramPath(), arguments);
        EXPECT_TRUE(program.waitForFinished(60000));
        return {program.exitCode(), clock.elapsed() / 1000};
    }
    static QByteArray dailyLog() {
        return readFile(QStringLiteral("Log") +
                        QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                        QStringLiteral(".log"));
    }

    RecordingServer server;
};

TEST_F(EndToEnd, NotificationRunClosesItselfAndSucceeds) {
    server.setDefaultResponse({200, {}, "Synchro OK"});
    const RunResult run =
        runProgram({QString::fromStdString(server.url("/sync?site=7")), "Nightly run", "NOFILE"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_GE(run.seconds, 14);
    EXPECT_LE(run.seconds, 30);
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.lastRequest()->method, "GET");
    EXPECT_EQ(server.lastRequest()->target, "/sync?site=7");
    EXPECT_EQ(readFile("TavrelResults.log"), "Synchro OK\r\n");
    EXPECT_TRUE(dailyLog().contains("\r\nNightly run\r\n" + QByteArray(61, '-') +
                                    "\r\nSynchro OK\r\n\r\n"));
}

// The nightly export as operators schedule it, with a file name in the platform's own form and
// outside any ANSI code page (on Windows it reaches the program only through the wide command
// line and file APIs).
TEST_F(EndToEnd, JsonPostRunSucceedsAndLeavesItsFiles) {
    server.setDefaultResponse({200, {}, "imported 2 rows"});
    const QString source =
        writeFile(QStringLiteral("export-données-Ω.txt"), "[\r\n  1,\r\n  2\r\n]\r\n");
    const RunResult run = runProgram({QString::fromStdString(server.url("/import")),
                                      "Nightly export", QDir::toNativeSeparators(source)});
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.lastRequest()->method, "POST");
    EXPECT_EQ(server.lastRequest()->target, "/import");
    EXPECT_EQ(server.lastRequest()->header("Content-Type"), "application/json");
    EXPECT_EQ(server.lastRequest()->body, "[  1,  2]");
    EXPECT_EQ(readFile("TavrelResults.log"), "imported 2 rows\r\n");
    const QByteArray log = dailyLog();
    EXPECT_TRUE(log.contains("\r\nNightly export\r\n" + QByteArray(61, '-') +
                             "\r\nResults: OK - 200\r\n\r\n"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("\r\nimported 2 rows\r\n\r\n")) << log.toStdString();
    EXPECT_EQ(readFile(path(QStringLiteral("export-données-Ω.json"))), "[  1,  2]\r\n");
}

TEST_F(EndToEnd, RefusedJsonPostGivesAFailureExitCode) {
    server.setDefaultResponse({500, {}, "database down"});
    const QString source = writeFile("export.txt", "{\r\n\"rows\": []\r\n}\r\n");
    const RunResult run =
        runProgram({QString::fromStdString(server.url("/import")), "Nightly run", source});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.lastRequest()->body, "{\"rows\": []}");
    EXPECT_EQ(readFile("TavrelResults.log"), "database down\r\n");
    EXPECT_EQ(readFile(path("export.json")), "{\"rows\": []}\r\n");
}

}  // namespace
