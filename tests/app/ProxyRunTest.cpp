// The real program in an office that reaches the web only through a proxy named in the
// environment: the run goes through it with the proxy's own credentials, and a run whose proxy
// is not there fails naming it, masked, in every text it leaves.
#include <QDate>
#include <QProcess>
#include <QTemporaryDir>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "LoopbackPort.h"
#include "LoopbackProxy.h"
#include "RecordingServer.h"
#include "WindowTestSupport.h"

namespace {

using tavrel::test::ClosedLoopbackPort;
using tavrel::test::LoopbackProxy;
using tavrel::test::RecordingServer;

// Letters and digits only, so the password goes into a URL without escaping and a plain byte
// search finds it in the form it was given.
const char* const kProxySecret = "Pr0xySecr3t";

// One run of the program in a directory of its own, so that runs going at the same time do not mix
// their logs. The process is declared after the directory and so is destroyed first: a program
// still running is ended before its directory is removed.
struct ProgramRun {
    QTemporaryDir dir;
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();

    // A failed assertion here leaves only this method, not the test that called it; the test then
    // fails at its own wait, since a process that was never started cannot finish.
    void start(const QString& proxy, const QStringList& arguments) {
        ASSERT_TRUE(dir.isValid());
        process->setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                                 "NO_PROXY", "HTTP_PROXY"}) {
            env.remove(QString::fromLatin1(name));
        }
        // Set after the removals, because Windows ignores case in variable names: removing
        // HTTP_PROXY later would take this one away too.
        env.insert(QStringLiteral("http_proxy"), proxy);
        process->setProcessEnvironment(env);
        process->start(ProgramPath(), arguments);
    }
    // A file that cannot be opened reads as empty, so a missing log fails a check for some text
    // but passes a check that a text is absent.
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
    ASSERT_EQ(seen.size(), 1u);
    // A client asks an HTTP proxy for the whole URL, not just the path, so the recorded target is
    // the full address with its query.
    EXPECT_EQ(seen[0].target, target.toStdString());
    EXPECT_FALSE(seen[0].header("Proxy-Authorization").empty());
    // One request from two runs: the run whose proxy is missing did not fall back to a direct
    // connection. The assertion also guards the use of lastRequest() below.
    ASSERT_EQ(server.requestCount(), 1u);
    // The credentials are meant for the proxy alone and must not travel on to the server.
    EXPECT_FALSE(server.lastRequest()->hasHeader("Proxy-Authorization"));

    EXPECT_EQ(missing.process->exitCode(), 1);
    const QByteArray named = QStringLiteral(
                                 "(through the proxy http://127.0.0.1:%1, set by "
                                 "http_proxy)")
                                 .arg(noProxy.port())
                                 .toUtf8();
    // Reading takes the bytes out of the process's buffer, so they are kept here for both checks
    // in the loop.
    const QByteArray errors = missing.process->readAllStandardError();
    const QByteArray results = missing.read(QStringLiteral("TavrelResults.log"));
    const QByteArray daily = missing.dailyLog();
    EXPECT_TRUE(results.startsWith("Something bad happened: ")) << results.toStdString();
    for (const QByteArray& text : {errors, results, daily}) {
        EXPECT_TRUE(text.contains(named)) << text.toStdString();
        EXPECT_FALSE(text.contains(kProxySecret)) << text.toStdString();
    }
    for (const ProgramRun* run : {&through, &missing}) {
        EXPECT_FALSE(run->dailyLog().contains(kProxySecret));
        EXPECT_FALSE(run->read(QStringLiteral("TavrelResults.log")).contains(kProxySecret));
    }
}

// Every form of the setting an office script may write, with or without a scheme, with the
// secret in the user info, a query, a fragment or a path: standard error and both logs name the
// proxy by scheme, host and port alone. A blank setting and one curl cannot read say so.
TEST(ProxyRun, NoFormOfTheSettingShowsItsSecretAnywhere) {
    const ClosedLoopbackPort noProxy;
    RecordingServer server;
    const QString at = QStringLiteral("127.0.0.1:%1").arg(noProxy.port());
    const QString named =
        QStringLiteral("(through the proxy http://%1, set by http_proxy)").arg(at);
    const struct {
        QString setting;
        QString shown;
    } cases[] = {
        {"http://office:" + QLatin1String(kProxySecret) + "@" + at, named},
        {"office:" + QLatin1String(kProxySecret) + "@" + at, named},
        {QLatin1String(kProxySecret) + "@" + at, named},
        {"http://" + at + "/?token=" + QLatin1String(kProxySecret), named},
        {"http://" + at + "/#" + QLatin1String(kProxySecret), named},
        {"http://" + at + "/" + QLatin1String(kProxySecret) + "/", named},
        {"http://office:" + QLatin1String(kProxySecret) + " x@" + at,
         "(through the proxy set by http_proxy, which is no proxy address curl can read)"},
        {" ", "(through the proxy set by http_proxy, which is blank)"},
    };
    // Created at full size, so runs[i] always belongs to cases[i] and no run is moved once
    // started.
    std::vector<ProgramRun> runs(std::size(cases));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        runs[i].start(cases[i].setting,
                      {QString::fromStdString(server.url("/sync")), "Nightly run", "NOFILE"});
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string form = cases[i].setting.toStdString();
        ASSERT_TRUE(runs[i].process->waitForFinished(60000)) << form;
        EXPECT_EQ(runs[i].process->exitCode(), 1) << form;
        const QByteArray errors = runs[i].process->readAllStandardError();
        const QByteArray results = runs[i].read(QStringLiteral("TavrelResults.log"));
        const QByteArray daily = runs[i].dailyLog();
        EXPECT_TRUE(results.startsWith("Something bad happened: ")) << form;
        for (const QByteArray& text : {errors, results, daily}) {
            EXPECT_TRUE(text.contains(cases[i].shown.toUtf8()))
                << form << ": " << text.toStdString();
            EXPECT_FALSE(text.contains(kProxySecret)) << form << ": " << text.toStdString();
            // The user name must stay out as well, not only the password.
            EXPECT_FALSE(text.contains("office")) << form << ": " << text.toStdString();
        }
    }
    // Even a blank or unreadable setting stops the run; none of them reaches the server directly.
    EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
