// The real program in an office that reaches the web only through a proxy named in the
// environment: the run goes through it with the proxy's own credentials, and a run whose proxy
// is not there fails naming it, masked, in every text it leaves.
#include <QDate>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "LoopbackPort.h"
#include "LoopbackProxy.h"
#include "RecordingServer.h"
#include "WindowTestSupport.h"

namespace {

using tavrel::test::ClosedLoopbackPort;
using tavrel::test::LoopbackProxy;
using tavrel::test::RecordingServer;

// Both runs put this password in their proxy URL, and the end of the test searches what they leave
// behind for it.
const char* const kProxySecret = "Pr0xySecr3t";

// One launch of the program in a directory of its own, so two runs at once never share their
// result files. The members are destroyed in reverse order: the process is ended first, then the
// directory it works in is removed.
struct ProgramRun {
    QTemporaryDir dir;
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();

    void start(const QString& proxy, const QStringList& arguments) {
        ASSERT_TRUE(dir.isValid());
        process->setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // The inherited environment may name other proxies or exceptions, which must not decide
        // the outcome. http_proxy goes in only after this loop: on Windows the names ignore case,
        // so removing HTTP_PROXY would take it out again.
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                                 "NO_PROXY", "HTTP_PROXY"}) {
            env.remove(QString::fromLatin1(name));
        }
        env.insert(QStringLiteral("http_proxy"), proxy);
        process->setProcessEnvironment(env);
        process->start(ProgramPath(), arguments);
    }
    // A file that cannot be opened reads as empty, so a missing result shows up as a mismatch in
    // the caller's check.
    QByteArray read(const QString& name) const {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray dailyLog() const {
        return read(QStringLiteral("Log%1.log")
                        .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    }
};

TEST(ProxyRun, GoesThroughTheProxyAndAMissingProxyIsNamedMasked) {
    LoopbackProxy proxy;
    proxy.requireBasicCredentials("office", kProxySecret);
    RecordingServer server;
    server.setDefaultResponse({200, {}, "Synchro OK"});
    const ClosedLoopbackPort noProxy;
    const QString target = QString::fromStdString(server.url("/sync?site=7"));
    const QString credentials = QStringLiteral("office:%1@").arg(QLatin1String(kProxySecret));

    // Both runs at once: each takes seconds of its own.
    ProgramRun through;
    through.start(QString::fromStdString(proxy.url()).replace("http://", "http://" + credentials),
                  {target, "Nightly run", "NOFILE"});
    ProgramRun missing;
    missing.start("http://" + credentials + "127.0.0.1:" + QString::number(noProxy.port()),
                  {target, "Nightly run", "NOFILE"});

    ASSERT_TRUE(through.process->waitForFinished(60000));
    ASSERT_TRUE(missing.process->waitForFinished(60000));

    EXPECT_EQ(through.process->exitCode(), 0);
    EXPECT_EQ(through.read(QStringLiteral("TavrelResults.log")), "Synchro OK\r\n");
    const auto seen = proxy.requests();
    // This must stop the test when it fails, because seen[0] is read next.
    ASSERT_EQ(seen.size(), 1u);
    // A request sent to a proxy carries the whole URL as its target, not just /sync?site=7.
    EXPECT_EQ(seen[0].target, target.toStdString());
    EXPECT_FALSE(seen[0].header("Proxy-Authorization").empty());
    ASSERT_EQ(server.requestCount(), 1u);
    // The credentials are meant for the proxy alone and must not travel on to the server.
    EXPECT_FALSE(server.lastRequest()->hasHeader("Proxy-Authorization"));

    EXPECT_EQ(missing.process->exitCode(), 1);
    // The failing run must name its proxy by host, port and the variable it came from, with no
    // user or password part.
    const QByteArray named = QStringLiteral(
                                 "(through the proxy http://127.0.0.1:%1, set by "
                                 "http_proxy)")
                                 .arg(noProxy.port())
                                 .toUtf8();
    const QByteArray errors = missing.process->readAllStandardError();
    const QByteArray results = missing.read(QStringLiteral("TavrelResults.log"));
    const QByteArray daily = missing.dailyLog();
    EXPECT_TRUE(results.startsWith("Something bad happened: ")) << results.toStdString();
    for (const QByteArray& text : {errors, results, daily}) {
        EXPECT_TRUE(text.contains(named)) << text.toStdString();
        EXPECT_FALSE(text.contains(kProxySecret)) << text.toStdString();
    }
    // The successful run was given the password too, so its logs are searched as well.
    for (const ProgramRun* run : {&through, &missing}) {
        EXPECT_FALSE(run->dailyLog().contains(kProxySecret));
        EXPECT_FALSE(run->read(QStringLiteral("TavrelResults.log")).contains(kProxySecret));
    }
}

}  // namespace
