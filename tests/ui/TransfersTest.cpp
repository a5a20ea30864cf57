// The three transfers against a loopback server: what goes on the wire, what the window shows,
// what the trace log keeps.
#include <QDate>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "CommandLine.h"
#include "LoopbackPort.h"
#include "RawServer.h"
#include "RecordingServer.h"
#include "TForm1.h"
#include "TextView.h"
#include "WindowTestSupport.h"

namespace {

using tavrel::test::ClosedLoopbackPort;
using tavrel::test::RawServer;
using tavrel::test::RecordingServer;
using tavrel::test::ScriptedResponse;

class Transfers : public InTempDir {
  protected:
    QString label(const char* name) const {
        return form.findChild<QLabel*>(QLatin1String(name))->text();
    }
    QString edit1() const { return form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(); }
    QString memo1() const {
        return form.findChild<TextView*>(QStringLiteral("Memo1"))->toPlainText();
    }
    QString url(const std::string& path = "/") const {
        return QString::fromStdString(server.url(path));
    }
    static QByteArray results() { return readFile(QStringLiteral("TavrelResults.log")); }
    static QByteArray dailyLog() {
        return readFile(QStringLiteral("Log") +
                        QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) +
                        QStringLiteral(".log"));
    }
    static qsizetype entries() { return dailyLog().count(QByteArray(61, '-')); }

    RecordingServer server;
    FakeDialogs dialogs;
    TForm1 form{ReadCommandLine({}), dialogs};
};

// ---- Notification request ----

TEST_F(Transfers, NotificationJudgesTheAnswerByTheWordErreur) {
    const struct {
        const char* body;
        bool result;
    } cases[] = {
        {"OK", true},
        {"Synchro: Erreur de connexion a la base", false},
        {"une erreur, en minuscules", true},
        {"", true},
    };
    for (const auto& c : cases) {
        server.clearRequests();
        server.setDefaultResponse({200, {}, c.body});
        EXPECT_EQ(form.HttpSend(url("/sync?site=1"), QStringLiteral("Nightly")), c.result)
            << c.body;
        ASSERT_EQ(server.requestCount(), 1u);
        EXPECT_EQ(server.lastRequest()->method, "GET");
        EXPECT_EQ(server.lastRequest()->target, "/sync?site=1");
        EXPECT_EQ(results(), QByteArray(c.body) + "\r\n") << c.body;
    }
    EXPECT_EQ(entries(), 4);
    EXPECT_TRUE(dailyLog().contains("\r\nNightly\r\n"));
}

TEST_F(Transfers, NotificationFollowsARedirectAndLogsTheFinalPage) {
    server.setResponse("/start", {302, {{"Location", "/final"}}, "moved"});
    server.setResponse("/final", {200, {}, "final page"});
    EXPECT_TRUE(form.HttpSend(url("/start"), QStringLiteral("m")));
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(results(), "final page\r\n");
}

TEST_F(Transfers, FailedNotificationLeavesItsOutcomeInTheResultsFile) {
    server.setDefaultResponse({404, {}, "not here"});
    try {
        form.HttpSend(url("/sync"), QStringLiteral("m"));
        FAIL() << "a 404 must raise";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(),
                     "Unexpected response status code: 404 (Not Found); the server said: \"not "
                     "here\"; the server did not accept the notification (status 404)");
    }
    EXPECT_EQ(results(),
              "Something bad happened: Unexpected response status code: 404 (Not Found); the "
              "server said: \"not here\"; the server did not accept the notification (status "
              "404)\r\n");
    EXPECT_EQ(entries(), 1);

    ClosedLoopbackPort closed;
    const QString down = QStringLiteral("http://127.0.0.1:%1/sync").arg(closed.port());
    EXPECT_ANY_THROW(form.HttpSend(down, QStringLiteral("m")));
    EXPECT_TRUE(results().startsWith("Something bad happened: "));
}

// ---- JSON file post ----

TEST_F(Transfers, JsonPostSendsTheFileBytesWithoutLineBreaks) {
    const struct {
        const char* name;
        QByteArray source;
        QByteArray body;
        int listTextLength;
    } cases[] = {
        {"crlf", "{\r\n  \"a\": 1,\r\n  \"b\": \"x\"\r\n}\r\n", "{  \"a\": 1,  \"b\": \"x\"}",
         21 + 8},
        {"lf", "{\n\"a\": 1\n}", "{\"a\": 1}", 8 + 6},
        {"cr", "[1,\r2]\r", "[1,2]", 5 + 4},
        {"latin1", "{\"nom\": \"caf\xe9\"}\n", "{\"nom\": \"caf\xe9\"}", 15 + 2},
        {"invalidUtf8AndNul", QByteArray("{\"x\":\"\xff\xfe\0\"}\r\n", 13),
         QByteArray("{\"x\":\"\xff\xfe\0\"}", 11), 11 + 2},
    };
    for (const auto& c : cases) {
        server.clearRequests();
        const QString source = writeFile(QLatin1String(c.name) + QStringLiteral(".txt"), c.source);
        EXPECT_TRUE(form.UploadFileJson(url("/import?k=v"), "ignored", "Export", source)) << c.name;
        ASSERT_EQ(server.requestCount(), 1u) << c.name;
        const auto request = *server.lastRequest();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/import?k=v");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(QByteArray::fromStdString(request.body), c.body) << c.name;
        EXPECT_EQ(readFile(path(QLatin1String(c.name) + QStringLiteral(".json"))), c.body + "\r\n")
            << c.name;
        EXPECT_EQ(readFile(source), c.source) << "the source is never touched";
        EXPECT_EQ(label("LbParam2"), source + QStringLiteral(" - %1").arg(c.listTextLength))
            << c.name;
    }
}

// PowerShell 5 writes UTF-16 LE with a mark: the window shows the text, not its bytes, and
// counts the UTF-8 text it sends.
TEST_F(Transfers, JsonPostShowsAUtf16FileAsText) {
    const QString text = QStringLiteral("{\r\n\"ville\": \"Zürich 上\"\r\n}\r\n");
    QByteArray bytes("\xFF\xFE");
    for (const QChar unit : text) {
        bytes.append(static_cast<char>(unit.unicode() & 0xFF));
        bytes.append(static_cast<char>(unit.unicode() >> 8));
    }
    const QString source = writeFile("export.txt", bytes);
    EXPECT_TRUE(form.UploadFileJson(url(), "f", "Export", source));
    EXPECT_EQ(memo1(), QStringLiteral("{\n\"ville\": \"Zürich 上\"\n}"));
    const QByteArray sent = QStringLiteral("{\"ville\": \"Zürich 上\"}").toUtf8();
    EXPECT_EQ(QByteArray::fromStdString(server.lastRequest()->body), sent);
    EXPECT_EQ(label("LbParam2"), source + QStringLiteral(" - %1").arg(sent.size() + 6));
}

TEST_F(Transfers, JsonPostShowsTheTextAndLogsThreeEntries) {
    server.setDefaultResponse({200, {}, "{\"imported\": 3}"});
    const QString source = writeFile("data.txt", "{\r\n\"a\": [1,\r\n2]\r\n}\r\n");
    EXPECT_TRUE(form.UploadFileJson(url(), "f", "Export", source));
    EXPECT_EQ(memo1(), QStringLiteral("{\n\"a\": [1,\n2]\n}"));
    EXPECT_EQ(edit1(), QStringLiteral("Results: OK - 200"));
    EXPECT_EQ(entries(), 3);
    const QByteArray log = dailyLog();
    EXPECT_TRUE(
        log.contains("\r\nExport\r\n" + QByteArray(61, '-') + "\r\nResults: OK - 200\r\n\r\n"));
    EXPECT_TRUE(
        log.contains("\r\nExport\r\n" + QByteArray(61, '-') + "\r\nResponse Text: \r\n\r\n"));
    EXPECT_TRUE(
        log.endsWith("\r\nExport\r\n" + QByteArray(61, '-') + "\r\n{\"imported\": 3}\r\n\r\n"));
    EXPECT_EQ(results(), "{\"imported\": 3}\r\n");
}

TEST_F(Transfers, JsonPostJudgesByStatus200Only) {
    server.setResponse("/created", {201, {}, "created"});
    server.setResponse("/moved", {301, {{"Location", "/elsewhere"}}, "moved"});
    server.setResponse("/broken", {500, {}, "boom"});
    const QString source = writeFile("data.txt", "{}");
    const struct {
        const char* path;
        const char* edit1;
        const char* results;
    } cases[] = {
        {"/created", "Results: Created - 201", "created\r\n"},
        {"/moved", "Results: Moved Permanently - 301", "moved\r\n"},
        {"/broken", "Results: Internal Server Error - 500", "boom\r\n"},
    };
    for (const auto& c : cases) {
        server.clearRequests();
        EXPECT_FALSE(form.UploadFileJson(url(c.path), "f", "m", source)) << c.path;
        EXPECT_EQ(server.requestCount(), 1u) << "no redirect is followed";
        EXPECT_EQ(edit1(), QLatin1String(c.edit1));
        EXPECT_EQ(results(), c.results);
    }
    EXPECT_EQ(entries(), 9);
}

TEST_F(Transfers, JsonPostOfAnEmptyFileStillPostsWithLengthZero) {
    const QString source = writeFile("empty.txt", "");
    EXPECT_TRUE(form.UploadFileJson(url(), "f", "m", source));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.lastRequest()->header("Content-Length"), "0");
    EXPECT_EQ(label("LbParam2"), source + QStringLiteral(" - 0"));
    EXPECT_EQ(readFile(path("empty.json")), "");
}

TEST_F(Transfers, JsonPostSideCopyNames) {
    ASSERT_TRUE(QDir(dir.path()).mkpath("x.txt"));
    const struct {
        const char* source;
        const char* copy;
    } cases[] = {
        {"x.txt/data.txt", "x.txt/data.json"},
        {"export", "export.json"},
        {"export.csv", "export.csv.json"},
        {"a.txt.txt", "a.json.json"},
    };
    for (const auto& c : cases) {
        const QString source = writeFile(QLatin1String(c.source), "{\n}\n");
        form.UploadFileJson(url(), "f", "m", source);
        EXPECT_EQ(readFile(path(QLatin1String(c.copy))), "{}\r\n") << c.source;
        EXPECT_EQ(readFile(source), "{\n}\n") << c.source;
    }
}

TEST_F(Transfers, JsonPostWithNoServerReportsTheConnectionError) {
    ClosedLoopbackPort closed;
    const QString source = writeFile("data.txt", "{}");
    EXPECT_FALSE(form.UploadFileJson(QStringLiteral("http://127.0.0.1:%1/x").arg(closed.port()),
                                     "f", "m", source));
    EXPECT_TRUE(edit1().startsWith(QStringLiteral("Something bad happened: ")))
        << edit1().toStdString();
    EXPECT_GT(edit1().size(), 30);
    EXPECT_EQ(results(), edit1().toUtf8() + "\r\n");
    EXPECT_EQ(entries(), 1);
}

// What the window shows, what the post returns and what both logs keep tell the same story,
// and a failure that came after the status line says which status had been read.
TEST_F(Transfers, JsonPostShowsReturnsAndLogsOneOutcome) {
    const QString source = writeFile("data.txt", "{}");
    const struct {
        const char* name;
        std::string reply;
        bool result;
        const char* edit1;  // how Edit1 starts
    } cases[] = {
        {"answer cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfive.", false,
         "Something bad happened: the server answered 200 OK, then: transfer closed with 95 bytes "
         "remaining to read"},
        {"broken chunking", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nxyz\r\nbad\r\n",
         false, "Something bad happened: the server answered 200 OK, then: "},
        {"error status cut short", "HTTP/1.1 500 Oops\r\nContent-Length: 10\r\n\r\nfive.", false,
         "Something bad happened: the server answered 500 Oops, then: transfer closed"},
        {"two spaces before the code", RawServer::reply("HTTP/1.1  200 OK", "done"), true,
         "Results: OK - 200"},
    };
    for (const auto& c : cases) {
        const qsizetype before = entries();
        RawServer raw(c.reply);
        EXPECT_EQ(form.UploadFileJson(QString::fromStdString(raw.url("/")), "f", "m", source),
                  c.result)
            << c.name;
        EXPECT_TRUE(edit1().startsWith(QLatin1String(c.edit1)))
            << c.name << ": " << edit1().toStdString();
        if (c.result) {
            EXPECT_EQ(results(), "done\r\n") << c.name;
            EXPECT_EQ(entries() - before, 3) << c.name;
        } else {
            EXPECT_EQ(results(), edit1().toUtf8() + "\r\n") << c.name;
            EXPECT_TRUE(dailyLog().endsWith(edit1().toUtf8() + "\r\n\r\n")) << c.name;
            EXPECT_EQ(entries() - before, 1) << c.name << ": only the failure is logged";
        }
    }
}

// The status the notification judges is the one the client read.
TEST_F(Transfers, NotificationReadsTheStatusAsTheClientDoes) {
    RawServer raw(RawServer::reply("HTTP/1.1  200 OK", "OK"));
    EXPECT_TRUE(form.HttpSend(QString::fromStdString(raw.url("/sync")), QStringLiteral("m")));
    EXPECT_EQ(results(), "OK\r\n");
}

TEST_F(Transfers, JsonPostFailingBeforeTheRequestIsLoggedAndRaised) {
    // A folder where the side copy should go makes the copy unwritable.
    ASSERT_TRUE(QDir(dir.path()).mkpath("blocked.json"));
    const QString blocked = writeFile("blocked.txt", "{}");
    const struct {
        const char* name;
        QString source;
    } cases[] = {{"missing source", path("absent.txt")}, {"unwritable side copy", blocked}};
    for (const auto& c : cases) {
        EXPECT_ANY_THROW(form.UploadFileJson(url(), "f", "m", c.source)) << c.name;
        EXPECT_TRUE(results().startsWith("Something bad happened: ")) << c.name;
        EXPECT_TRUE(results().contains(QFileInfo(c.source).fileName().toUtf8().left(7))) << c.name;
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

// ---- Multipart upload ----

TEST_F(Transfers, UploadSendsTheFileAsOnePartAndShowsFullProgress) {
    QByteArray content(300000, '\0');
    for (int i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>(i * 7 % 251);
    }
    const QString source = writeFile("export.bin", content);
    RawServer raw(RawServer::reply("HTTP/1.1 200 OK", "stored"));

    EXPECT_TRUE(form.UploadFile(QString::fromStdString(raw.url("/upload")), "FileToAttach[0]",
                                "Upload", source));

    ASSERT_EQ(raw.requestCount(), 1u);
    const std::string request = raw.requests()[0];
    const std::string prefix = "Content-Type: multipart/form-data; boundary=";
    const std::size_t at = request.find(prefix);
    ASSERT_NE(at, std::string::npos) << request.substr(0, 400);
    const std::string boundary = request.substr(at + prefix.size(), 8 + 19);
    ASSERT_EQ(boundary.substr(8), "_multipart_boundary");
    EXPECT_LT(std::stoul(boundary.substr(0, 8), nullptr, 16), 0xFFFFFFu);
    const std::string expected =
        "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"FileToAttach[0]\"; "
        "filename=\"export.bin\"\r\nContent-Type: application/octet-string\r\n\r\n" +
        content.toStdString() + "\r\n--" + boundary + "--\r\n";
    const std::size_t headEnd = request.find("\r\n\r\n");
    EXPECT_TRUE(request.compare(headEnd + 4, std::string::npos, expected) == 0) << "body differs";
    EXPECT_NE(request.find("\r\nContent-Length: " + std::to_string(expected.size()) + "\r\n"),
              std::string::npos);

    EXPECT_EQ(form.FTotSize, 300000);
    EXPECT_EQ(label("lbProgress"), QStringLiteral("293.0 KB/293.0 KB"));
    const auto* pb = form.findChild<QProgressBar*>(QStringLiteral("pb"));
    EXPECT_EQ(pb->value(), 100);
    EXPECT_EQ(pb->maximum(), 100);
    EXPECT_EQ(label("Label1"), QStringLiteral("stored"));
    EXPECT_EQ(results(), "stored\r\n");
    EXPECT_EQ(entries(), 1);
}

TEST_F(Transfers, UploadJudgesTheAnswer) {
    const QString source = writeFile("data.txt", "payload");
    const struct {
        int status;
        const char* body;
        bool result;
        const char* errMsg;
    } cases[] = {
        {200, "OK", true, ""},
        {200, "Erreur : fichier refuse", false, "Erreur : fichier refuse"},
        {200, "", true, ""},
        {404, "no such page", false, "Results: Not Found - 404"},
        {500, "crash", false, "Results: Internal Server Error - 500"},
    };
    for (const auto& c : cases) {
        form.ErrMsg.clear();
        server.setDefaultResponse({c.status, {}, c.body});
        EXPECT_EQ(form.UploadFile(url(), "f", "m", source), c.result) << c.status << c.body;
        EXPECT_EQ(form.ErrMsg, QLatin1String(c.errMsg));
        EXPECT_EQ(label("Label1"), QLatin1String(c.body));
        EXPECT_EQ(results(), QByteArray(c.body) + "\r\n");
    }
}

TEST_F(Transfers, UploadWithNoServerLogsTheEmptyAnswerAndTheFailure) {
    ClosedLoopbackPort closed;
    const QString source = writeFile("data.txt", "payload");
    EXPECT_FALSE(form.UploadFile(QStringLiteral("http://127.0.0.1:%1/").arg(closed.port()), "f",
                                 "m", source));
    EXPECT_FALSE(form.ErrMsg.isEmpty());
    EXPECT_EQ(results(), "Something bad happened: " + form.ErrMsg.toUtf8() + "\r\n");
    EXPECT_TRUE(dailyLog().contains("-\r\n\r\n\r\n")) << "the empty answer's entry";
    EXPECT_EQ(entries(), 2);
    EXPECT_EQ(label("Label1"), QString());
}

TEST_F(Transfers, UploadFollowsARedirectWithTheSameBody) {
    server.setResponse("/old", {307, {{"Location", "/new"}}, ""});
    server.setResponse("/new", {200, {}, "done"});
    const QString source = writeFile("data.txt", "payload");
    EXPECT_TRUE(form.UploadFile(url("/old"), "f", "m", source));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].method, "POST");
    ASSERT_EQ(requests[1].parts.size(), 1u);
    EXPECT_EQ(requests[1].parts[0].content, "payload");
    EXPECT_EQ(label("Label1"), QStringLiteral("done"));
}

TEST_F(Transfers, UploadOfAnEmptyFileShowsNoProgress) {
    const QString source = writeFile("empty.txt", "");
    EXPECT_TRUE(form.UploadFile(url(), "f", "m", source));
    EXPECT_EQ(form.FTotSize, 0);
    EXPECT_EQ(label("lbProgress"), QString());
    const auto parts = server.lastRequest()->parts;
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, "f");
    EXPECT_EQ(parts[0].filename, "empty.txt");
    EXPECT_EQ(parts[0].contentType, "application/octet-string");
    EXPECT_EQ(parts[0].content, "");
}

TEST_F(Transfers, UploadEscapesNamesThatCouldInjectPartHeaders) {
#ifdef _WIN32
    // Windows file names cannot hold a double quote; the field name still can.
    const QString source = writeFile("say hi.txt", "x");
    const char* const sentName = "say hi.txt";
#else
    const QString source = writeFile("say \"hi\".txt", "x");
    const char* const sentName = "say %22hi%22.txt";
#endif
    EXPECT_TRUE(form.UploadFile(url(), "field\"\r\nX-Injected: 1", "m", source));
    const auto parts = server.lastRequest()->parts;
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, "field%22%0D%0AX-Injected: 1");
    EXPECT_EQ(parts[0].filename, sentName);
    EXPECT_EQ(parts[0].content, "x");
}

// As the idle window's Upload of its placeholder file: raised for the error dialog, and no
// entry, with its placeholder title or any other.
TEST_F(Transfers, UploadOfAMissingFileIsRaisedAndLogsNothing) {
    writeFile(QStringLiteral("TavrelResults.log"), "last night's answer\r\n");
    form.findChild<QLabel*>(QStringLiteral("Label1"))->setText("old answer");
    EXPECT_ANY_THROW(form.UploadFile(url(), "f", "m", path("absent.bin")));
    EXPECT_EQ(label("Label1"), QString());
    EXPECT_EQ(results(), "last night's answer\r\n");
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace

// ---- Passwords in the URL ----

TEST_F(Transfers, NoPasswordShowsInTheWindowTheErrorsOrTheLogs) {
    server.setDefaultResponse({404, {}, "no such page"});
    const QString source = writeFile("data.txt", "{}");
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.port());
    const QString urls[] = {
        "http://bob:S3cr3tPW@" + host + "/x",  "http:/bob:S3cr3tPW@" + host + "/x",
        "http:///bob:S3cr3tPW@" + host + "/x", "http://bob:S3cr3tPW@127.0.0.1:99999/x",
        "http://bob:S3 cr3tPW@" + host + "/x", "http://bob:S3#cr3tPW@" + host + "/x",
        "bob:S3cr3tPW@" + host + "/x",
    };
    for (const QString& url : urls) {
        FakeDialogs startDialogs;
        TForm1 started(ReadCommandLine({url, "m", "NOFILE"}), startDialogs);
        EXPECT_FALSE(started.findChild<QLabel*>(QStringLiteral("LbParam1"))
                         ->text()
                         .contains(QLatin1String("cr3tPW")))
            << url.toStdString();

        QStringList shown;
        try {
            form.HttpSend(url, QStringLiteral("m"));
        } catch (const std::exception& error) {
            shown << QString::fromUtf8(error.what());
        }
        form.UploadFileJson(url, "f", "m", source);
        form.UploadFile(url, "f", "m", source);
        shown << edit1() << form.ErrMsg << label("Label1");
        for (const QString& text : shown) {
            EXPECT_FALSE(text.contains(QLatin1String("cr3tPW"))) << text.toStdString();
        }
    }
    EXPECT_FALSE(dailyLog().contains("cr3tPW"));
    EXPECT_FALSE(results().contains("cr3tPW"));
    EXPECT_TRUE(dailyLog().contains("Invalid URL 'http://****@127.0.0.1:99999/x'"));
}
