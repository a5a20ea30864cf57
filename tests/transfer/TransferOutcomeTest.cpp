// The three transfers without a window: the outcome of each way an answer or a failure can
// come back, and what reaches the trace log.
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/resource.h>
#endif

#include "AnswerRules.h"
#include "EnvironmentGuard.h"
#include "FileError.h"
#include "HttpClient.h"
#include "InTempDir.h"
#include "JsonFilePost.h"
#include "LoopbackPort.h"
#include "MultipartUpload.h"
#include "NativeFile.h"
#include "NotificationRequest.h"
#include "RawServer.h"
#include "RecordingServer.h"
#include "StopRequest.h"
#include "TraceEntries.h"

namespace {

using tavrel::TransferOutcome;
using tavrel::test::ClosedLoopbackPort;
using tavrel::test::RawServer;
using tavrel::test::RecordingServer;

class TransferOutcomes : public InTempDir {
  protected:
    static std::string results() {
        return readFile(QStringLiteral("TavrelResults.log")).toStdString();
    }
    QString url(const std::string& path = "/") const {
        return QString::fromStdString(server.url(path));
    }
    QString closedUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(closed.port()); }

    RecordingServer server;
    ClosedLoopbackPort closed;
};

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct AnswerCase {
    const char* name;
    int status;
    const char* body;
};

TEST_F(TransferOutcomes, NotificationOkUnlessTheAnswerSaysErreurAndThrowsOnAnyOtherStatus) {
    const struct {
        AnswerCase answer;
        bool ok;
        const char* error;
    } cases[] = {
        {{"plain answer", 200, "OK"}, true, ""},
        {{"Erreur in the answer", 200, "Erreur: base absente"}, false, "Erreur: base absente"},
    };
    for (const auto& c : cases) {
        server.setDefaultResponse({c.answer.status, {}, c.answer.body});
        const TransferOutcome outcome = tavrel::SendNotification({url(), "title"});
        EXPECT_EQ(outcome.ok, c.ok) << c.answer.name;
        EXPECT_EQ(outcome.statusCode, 200) << c.answer.name;
        EXPECT_EQ(outcome.body, c.answer.body) << c.answer.name;
        EXPECT_EQ(outcome.error, c.error) << c.answer.name;
        EXPECT_EQ(results(), std::string(c.answer.body) + "\r\n") << c.answer.name;
    }

    server.setDefaultResponse({404, {}, "gone"});
    EXPECT_THROW(tavrel::SendNotification({url(), "title"}), tavrel::HttpError);
    EXPECT_EQ(
        results(),
        "Something bad happened: Unexpected response status code: 404 (Not Found); the server "
        "said: \"gone\"; the server did not accept the notification (status 404)\r\n");
    EXPECT_THROW(tavrel::SendNotification({closedUrl(), "title"}), tavrel::HttpError);
    EXPECT_EQ(results().rfind("Something bad happened: ", 0), 0u) << results();
}

TEST_F(TransferOutcomes, JsonPostJudgesByTheStatusAloneAndKeepsRequestErrorsInTheOutcome) {
    const QString source = writeFile("data.txt", "{\r\n\"a\": 1\r\n}\r\n");
    const struct {
        AnswerCase answer;
        bool ok;
        const char* summary;
    } cases[] = {
        {{"200", 200, "Erreur is not read here"}, true, "Results: OK - 200"},
        {{"201", 201, "made"}, false, "Results: Created - 201"},
        {{"500", 500, "crash"}, false, "Results: Internal Server Error - 500"},
    };
    for (const auto& c : cases) {
        server.setDefaultResponse({c.answer.status, {}, c.answer.body});
        std::vector<std::string> shown;
        tavrel::JsonPostDisplay display;
        display.answered = [&](const TransferOutcome& o) { shown.push_back(SummaryLine(o)); };
        const TransferOutcome outcome = tavrel::PostJsonFile({url(), "title", source}, display);
        EXPECT_EQ(outcome.ok, c.ok) << c.answer.name;
        EXPECT_EQ(outcome.error, "") << c.answer.name;
        EXPECT_EQ(outcome.body, c.answer.body) << c.answer.name;
        EXPECT_EQ(shown, std::vector<std::string>{c.summary}) << c.answer.name;
        EXPECT_EQ(server.lastRequest()->body, "{\"a\": 1}") << c.answer.name;
    }

    const TransferOutcome refused = tavrel::PostJsonFile({closedUrl(), "title", source}, {});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.statusCode, 0);
    EXPECT_FALSE(refused.error.empty());
    EXPECT_EQ(results(), tavrel::FailureText(refused.error) + "\r\n");
}

// Answers that begin well and end badly, and status lines the client reads though they bend the
// grammar. Each transfer tells one story: a failure entry in the log is a failed outcome (or a
// thrown error) with the same words, and a failure that came after the status line names it.
TEST_F(TransferOutcomes, EveryTransferTellsOneTruthAboutTheAnswer) {
    const QString source = writeFile("data.txt", "{\r\n\"a\": 1\r\n}\r\n");
    const struct {
        const char* name;
        std::string reply;
        const char* failure;  // how the error starts; nullptr: the transfer succeeds
        const char* summary;  // the JSON post's results line when it succeeds
        int code = 200;       // the status read
    } cases[] = {
        {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"stored\": 1}",
         "the server answered 200 OK, then: transfer closed with 87 bytes remaining to read",
         nullptr},
        {"broken chunking",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\nzz\r\n",
         "the server answered 200 OK, then: ", nullptr},
        // curl itself takes these for whole answers with no body.
        {"cut in a header", "HTTP/1.1 200 OK\r\nSer",
         "the server answered 200 OK, then: the answer stopped in its headers", nullptr},
        {"cut in the blank line", "HTTP/1.1 200 OK\r\nServer: raw\r\n\r",
         "the server answered 200 OK, then: the answer stopped in its headers", nullptr},
        {"cut after an interim answer", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nX",
         "the server answered 200 OK, then: the answer stopped in its headers", nullptr},
        {"cut in the status line", "HTTP/1.1 20", "Empty reply from server", nullptr, 0},
        {"cut in a chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n1",
         "the server answered 200 OK, then: transfer closed with outstanding read data", nullptr},
        {"two spaces before the code", RawServer::reply("HTTP/1.1  200 OK", "stored"), nullptr,
         "Results: OK - 200"},
        {"no reason phrase", RawServer::reply("HTTP/1.1 200", "stored"), nullptr,
         "Results:  - 200"},
    };
    for (const auto& c : cases) {
        RawServer raw(c.reply);
        const QString rawUrl = QString::fromStdString(raw.url("/"));
        const auto expectFailure = [&](const std::string& error, const char* transfer) {
            EXPECT_EQ(error.rfind(c.failure, 0), 0u) << c.name << ", " << transfer << ": " << error;
            EXPECT_EQ(results(), tavrel::FailureText(error) + "\r\n") << c.name << ", " << transfer;
        };

        std::vector<std::string> shown;
        tavrel::JsonPostDisplay display;
        display.answered = [&](const TransferOutcome& o) { shown.push_back(SummaryLine(o)); };
        const TransferOutcome posted = tavrel::PostJsonFile({rawUrl, "title", source}, display);
        EXPECT_EQ(posted.statusCode, c.code) << c.name;
        EXPECT_EQ(posted.ok, c.failure == nullptr) << c.name;
        ASSERT_FALSE(shown.empty()) << c.name;
        if (c.failure != nullptr) {
            expectFailure(posted.error, "JSON post");
            EXPECT_EQ(shown.back(), tavrel::FailureText(posted.error)) << c.name;
        } else {
            EXPECT_EQ(posted.error, "") << c.name;
            EXPECT_EQ(shown, std::vector<std::string>{c.summary}) << c.name;
            EXPECT_EQ(results(), "stored\r\n") << c.name;
        }

        const TransferOutcome uploaded =
            tavrel::UploadMultipart({rawUrl, "field", "title", source}, {});
        EXPECT_EQ(uploaded.ok, c.failure == nullptr) << c.name;
        if (c.failure != nullptr) {
            expectFailure(uploaded.error, "multipart upload");
        } else {
            EXPECT_EQ(uploaded.error, "") << c.name;
            EXPECT_EQ(results(), "stored\r\n") << c.name;
        }

        try {
            const TransferOutcome notified = tavrel::SendNotification({rawUrl, "title"});
            EXPECT_TRUE(c.failure == nullptr) << c.name << ": the notification succeeded";
            EXPECT_TRUE(notified.ok) << c.name;
            EXPECT_EQ(results(), "stored\r\n") << c.name;
        } catch (const tavrel::HttpError& error) {
            EXPECT_TRUE(c.failure != nullptr) << c.name << ": " << error.what();
            if (c.failure != nullptr) {
                expectFailure(error.what(), "notification");
            }
        }
    }
}

// A status other than 200 through a proxy may be the proxy's own (a 502 for a server it cannot
// reach): every transfer names the proxy beside it, in the window and in both logs.
TEST_F(TransferOutcomes, AStatusThatCameThroughAProxyNamesIt) {
    RawServer proxy(RawServer::reply("HTTP/1.1 502 Bad Gateway", "the proxy's page"));
    tavrel::test::EnvironmentGuard env;
    for (const char* name : {"HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        env.unset(name);
    }
    env.set("http_proxy", proxy.url(""));
    const std::string note = " (through the proxy " + proxy.url("") + ", set by http_proxy)";
    const std::string line = "Results: Bad Gateway - 502" + note;
    const QString source = writeFile("data.txt", "{}");
    const QString origin = closedUrl();

    std::vector<std::string> shown;
    tavrel::JsonPostDisplay display;
    display.answered = [&](const TransferOutcome& o) { shown.push_back(SummaryLine(o)); };
    const TransferOutcome posted = tavrel::PostJsonFile({origin, "title", source}, display);
    EXPECT_FALSE(posted.ok);
    EXPECT_EQ(shown, std::vector<std::string>{line});
    const std::string daily =
        readFile("Log" + QDate::currentDate().toString(u"yyyyMMdd") + ".log").toStdString();
    EXPECT_NE(daily.find(line + "\r\n"), std::string::npos) << daily;
    EXPECT_EQ(results(), "the proxy's page\r\n");

    const TransferOutcome uploaded =
        tavrel::UploadMultipart({origin, "field", "title", source}, {});
    EXPECT_FALSE(uploaded.ok);
    EXPECT_EQ(uploaded.error, line);

    try {
        tavrel::SendNotification({origin, "title"});
        ADD_FAILURE() << "the notification took a 502 for a success";
    } catch (const tavrel::HttpError& error) {
        EXPECT_EQ(error.what(), "Unexpected response status code: 502 (Bad Gateway)" + note +
                                    "; the server or the proxy said: \"the proxy's page\"; the "
                                    "server or the proxy did not accept the notification (status "
                                    "502)");
    }
}

// The answer was read but one log could not take it (held by another program, a full disk): the
// post failed, whatever the status said, and the other log holds the failure, which says the
// server had answered, and the answer itself.
TEST_F(TransferOutcomes, JsonPostWhoseAnswerALogCannotTakeFailsAndTheOtherLogKeepsIt) {
    server.setDefaultResponse({200, {}, "{\"imported\": 1}"});
    const QString source = writeFile("data.txt", "{}");
    const QString dailyLog =
        path("Log" + QDate::currentDate().toString(u"yyyyMMdd") + QStringLiteral(".log"));
    const struct {
        const char* name;
        QString blocked;
        const char* named;  // in the error
    } cases[] = {
        {"results file", path("TavrelResults.log"), "TavrelResults.log"},
        {"daily log", dailyLog, "Log"},
    };
    for (const auto& c : cases) {
        for (const QString& log : {path("TavrelResults.log"), dailyLog}) {
            QFile::remove(log);
        }
        int calls = 0;
        tavrel::JsonPostDisplay display;
        // The log is blocked for the answer's entries, and stays blocked.
        display.answered = [&](const TransferOutcome&) {
            if (++calls == 1) {
                QFile::remove(c.blocked);
                ASSERT_TRUE(QDir().mkpath(c.blocked));
            }
        };
        EXPECT_ANY_THROW(tavrel::PostJsonFile({url(), "title", source}, display)) << c.name;
        ASSERT_TRUE(QDir().rmdir(c.blocked)) << c.name;
        EXPECT_EQ(calls, 2) << c.name;
        const std::string other =
            readFile(c.blocked == dailyLog ? path("TavrelResults.log") : dailyLog).toStdString();
        const std::string failure =
            "Something bad happened: the server answered 200 OK, then: "
            "Cannot ";
        EXPECT_NE(other.find(failure), std::string::npos) << c.name << ": " << other;
        EXPECT_NE(other.find(c.named), std::string::npos) << c.name << ": " << other;
        EXPECT_NE(other.find("The server's answer:\r\n{\"imported\": 1}\r\n"), std::string::npos)
            << c.name << ": " << other;
    }
}

// A nearly full disk: room for the answer in the daily log, but not for the results file's copy
// of it, nor for the failure entry that repeats it. The failure still goes in, without the
// repeated answer, so the daily log never ends with the answer as if the run had succeeded, and
// the results file says the same.
TEST_F(TransferOutcomes, ANearlyFullDiskStillEndsBothLogsWithTheFailure) {
    const std::string answer(10000, 'a');
    server.setDefaultResponse({200, {}, answer});
    std::size_t room = answer.size() + 1000;
    tavrel::seams::SetWriteHook([&room](std::size_t bytes) -> std::size_t {
        // A write that does not fit fails and is taken back: it leaves the room as it was.
        if (bytes > room) {
            return 0;
        }
        room -= bytes;
        return bytes;
    });
    EXPECT_THROW(tavrel::SendNotification({url(), "title"}), tavrel::FileError);
    tavrel::seams::SetWriteHook({});

    const std::string daily =
        ReadAll((QStringLiteral("Log") + QDate::currentDate().toString(u"yyyyMMdd") +
                 QStringLiteral(".log"))
                    .toStdString());
    const std::string lastBody = daily.substr(daily.rfind(std::string(61, '-') + "\r\n") + 63);
    const std::string failure =
        "Something bad happened: the server answered 200 OK, then: Cannot write file "
        "\"TavrelResults.log\": ";
    EXPECT_TRUE(lastBody.starts_with(failure)) << lastBody;
    EXPECT_EQ(lastBody.find("The server's answer"), std::string::npos) << lastBody;
    EXPECT_NE(daily.find("\r\n" + answer + "\r\n"), std::string::npos) << "the answer's entry";
    EXPECT_EQ(results() + "\r\n", lastBody);
}

// Failures before the request: thrown, logged, and nothing sent.
TEST_F(TransferOutcomes, JsonPostThrowsWhenTheFileOrItsCopyCannotBeHandled) {
    std::filesystem::create_directory(dir.filePath("blocked.json").toStdString());
    const QString blocked = writeFile("blocked.txt", "{}");
    const struct {
        const char* name;
        QString file;
        bool shownFirst;
    } cases[] = {
        {"missing file", dir.filePath("absent.txt"), false},
        {"copy path is a directory", blocked, true},
    };
    for (const auto& c : cases) {
        bool shown = false;
        tavrel::JsonPostDisplay display;
        display.sourceRead = [&](const tavrel::JsonSource&) { shown = true; };
        EXPECT_THROW(tavrel::PostJsonFile({url(), "title", c.file}, display), tavrel::FileError)
            << c.name;
        EXPECT_EQ(shown, c.shownFirst) << c.name;
        EXPECT_EQ(results().rfind("Something bad happened: Cannot ", 0), 0u) << c.name;
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

// A stop that comes while the server keeps the answer waiting abandons the request (curl asks
// about once a second while it waits), and the outcome says how far it had gone: the whole
// request, no answer. One that came before the request sends nothing. The transfers write no
// entry for a stop: the run writes its one entry, knowing every transfer in flight.
TEST_F(TransferOutcomes, AStopAbandonsTheTransferAndSaysHowFarItHadGone) {
    const QString source = writeFile("data.txt", "{\"a\": 1}");
    server.setHandler([](const tavrel::test::RecordedRequest&) {
        tavrel::RequestStop("SIGTERM");
        // Were the request not abandoned, this answer would come and the post would succeed.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        return tavrel::test::ScriptedResponse{200, {}, "too late"};
    });
    using Stage = tavrel::SentSoFar::Stage;
    const struct {
        const char* name;
        std::function<TransferOutcome()> transfer;
        std::int64_t bodySize;
    } cases[] = {
        {"JSON post",
         [&] {
             return tavrel::PostJsonFile({url(), "title", source}, {});
         },
         8},
        {"notification",
         [&] {
             return tavrel::SendNotification({url(), "title"});
         },
         0},
        {"upload",
         [&] {
             return tavrel::UploadMultipart({url(), "field", "title", source}, {});
         },
         -1},
    };
    for (const auto& c : cases) {
        tavrel::seams::ClearStopRequest();
        writeFile("TavrelResults.log", "before\r\n");
        const TransferOutcome during = c.transfer();
        EXPECT_FALSE(during.ok) << c.name;
        EXPECT_EQ(during.body, "") << c.name << ": the answer came: the transfer was not abandoned";
        EXPECT_TRUE(during.stopped) << c.name;
        EXPECT_EQ(during.sent.stage, Stage::Whole) << c.name;
        EXPECT_EQ(during.sent.bodySent, during.sent.bodySize) << c.name;
        if (c.bodySize >= 0) {
            EXPECT_EQ(during.sent.bodySize, c.bodySize) << c.name;
        }
        EXPECT_FALSE(results().starts_with("Something bad happened")) << c.name << results();
        EXPECT_FALSE(tavrel::StopLogged()) << c.name;
    }

    // The stop is still requested: the next transfers do not even start, and say so.
    server.clearRequests();
    EXPECT_THROW(tavrel::PostJsonFile({url(), "title", source}, {}), tavrel::StopError);
    const TransferOutcome notSent = tavrel::SendNotification({url(), "title"});
    EXPECT_TRUE(notSent.stopped);
    EXPECT_EQ(notSent.sent.stage, Stage::Nothing);
    EXPECT_EQ(notSent.error, "stopped by SIGTERM before the transfer: nothing was sent");
    tavrel::seams::ClearStopRequest();
    EXPECT_EQ(server.requestCount(), 0u);
}

// A transfer the caller abandons (the window that started it has closed) stops as a stop does
// and sends nothing more: an upload between two blocks of its file never posts.
TEST_F(TransferOutcomes, AnAbandonedUploadSendsNothing) {
    const QString source = writeFile("data.bin", QByteArray(300000, 'x'));
    bool abandon = false;
    tavrel::UploadProgress progress;
    progress.blockRead = [&](TUploadStream*, qint64, qint64) { abandon = true; };
    const TransferOutcome outcome = tavrel::UploadMultipart(
        {url(), "field", "title", source, [&] { return abandon; }}, progress);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.sent.stage, tavrel::SentSoFar::Stage::Nothing);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(results().starts_with("Something bad happened")) << results();
}

// The one-line copy is made durable beside the request and takes its name only then: while the
// request goes out the old copy still stands, and a disk that fails the flush fails the run
// after the answer, keeps the old copy whole and leaves no temporary file. Its flush starts
// only once the results file says the transfer started, which would otherwise wait behind it.
TEST_F(TransferOutcomes, TheCopyTakesItsNameOnlyOnceDurableAndALateDiskErrorFailsTheRun) {
    const QString source = writeFile("data.txt", "{\r\n\"a\": 1\r\n}\r\n");
    writeFile("data.json", "old copy\r\n");
    server.setDefaultResponse({200, {}, "stored"});
    std::string copyAtFlush;
    std::string resultsAtFlush;
    // The copy alone is flushed on a thread of its own; the logs' flushes go through.
    const std::thread::id mainThread = std::this_thread::get_id();
    tavrel::seams::SetFlushHook([&]() -> std::error_code {
        if (std::this_thread::get_id() == mainThread) {
            return {};
        }
        copyAtFlush = ReadAll(path("data.json").toStdString());
        resultsAtFlush = results();
        return std::make_error_code(std::errc::io_error);
    });
    const TransferOutcome outcome = tavrel::PostJsonFile({url(), "title", source}, {});
    tavrel::seams::SetFlushHook({});
    EXPECT_EQ(copyAtFlush, "old copy\r\n");
    EXPECT_TRUE(resultsAtFlush.ends_with(" Transfer started to " + url().toStdString() +
                                         ": no answer has come yet.\r\n"))
        << resultsAtFlush;
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.error.starts_with("the server answered 200 OK, then: Cannot write file \""))
        << outcome.error;
    // The server has the data: the failure must say it was accepted, so nobody sends it again.
    EXPECT_TRUE(outcome.error.ends_with(
        "data.json\": " + std::make_error_code(std::errc::io_error).message() +
        "; the server accepted the data (status 200): do not "
        "send it again"))
        << outcome.error;
    EXPECT_EQ(readFile(path("data.json")), "old copy\r\n");
    EXPECT_EQ(results(),
              tavrel::FailureText(outcome.error) + "\r\nThe server's answer:\r\nstored\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4) << "data, copy and two logs only";

    const TransferOutcome again = tavrel::PostJsonFile({url(), "title", source}, {});
    EXPECT_TRUE(again.ok) << again.error;
    EXPECT_EQ(readFile(path("data.json")), "{\"a\": 1}\r\n");
}

// File names as operators give them: in the platform's own form (drive letter and backslashes on
// Windows) and outside any ANSI code page, which only the wide-character file APIs carry. The
// JSON post reads the file and writes its copy under the right name; the upload names the file
// alone.
TEST_F(TransferOutcomes, NativeAndNonAsciiFileNamesReachTheFileItsCopyAndTheServer) {
    const struct {
        QString source;
        QString copy;
    } cases[] = {
        {QStringLiteral("données.txt"), QStringLiteral("données.json")},
        {QStringLiteral("Ωμέγα-данные.txt"), QStringLiteral("Ωμέγα-данные.json")},
        {QStringLiteral("数据 📦.txt"), QStringLiteral("数据 📦.json")},
    };
    for (const auto& c : cases) {
        const std::string name = c.source.toStdString();
        writeFile(c.source, "{\r\n\"n\": 1\r\n}\r\n");
        const QString source = QDir::toNativeSeparators(dir.filePath(c.source));

        const TransferOutcome posted = tavrel::PostJsonFile({url(), "title", source}, {});
        EXPECT_TRUE(posted.ok) << name << ": " << posted.error;
        ASSERT_TRUE(server.lastRequest()) << name;
        EXPECT_EQ(server.lastRequest()->body, "{\"n\": 1}") << name;
        EXPECT_EQ(readFile(path(c.copy)), "{\"n\": 1}\r\n") << name;

        const TransferOutcome uploaded =
            tavrel::UploadMultipart({url(), "FileToAttach[0]", "title", source}, {});
        EXPECT_TRUE(uploaded.ok) << name << ": " << uploaded.error;
        ASSERT_EQ(server.lastRequest()->parts.size(), 1u) << name;
        EXPECT_EQ(server.lastRequest()->parts[0].filename, name);
        EXPECT_EQ(server.lastRequest()->parts[0].content, "{\r\n\"n\": 1\r\n}\r\n") << name;
    }
}

TEST_F(TransferOutcomes, MultipartOkOnlyForA2xxAnswerWithoutErreur) {
    const QString source = writeFile("data.bin", QByteArray(300000, 'x'));
    const struct {
        AnswerCase answer;
        bool ok;
        const char* error;
    } cases[] = {
        {{"stored", 200, "stored"}, true, ""},
        {{"empty answer", 200, ""}, true, ""},
        {{"Erreur in the answer", 200, "Erreur : refuse"}, false, "Erreur : refuse"},
        {{"404 without Erreur", 404, "no page"}, false, "Results: Not Found - 404"},
    };
    for (const auto& c : cases) {
        server.setDefaultResponse({c.answer.status, {}, c.answer.body});
        std::vector<qint64> events;
        tavrel::UploadProgress progress;
        progress.sizeKnown = [&](qint64 total) { events.push_back(-total); };
        progress.blockRead = [&](TUploadStream*, qint64 position, qint64 total) {
            EXPECT_EQ(total, 300000);
            events.push_back(position);
        };
        const TransferOutcome outcome =
            tavrel::UploadMultipart({url(), "field", "title", source}, progress);
        EXPECT_EQ(outcome.ok, c.ok) << c.answer.name;
        EXPECT_EQ(outcome.error, c.error) << c.answer.name;
        EXPECT_EQ(outcome.body, c.answer.body) << c.answer.name;
        EXPECT_EQ(events, (std::vector<qint64>{-300000, 131072, 262144, 300000})) << c.answer.name;
        EXPECT_EQ(results(), std::string(c.answer.body) + "\r\n") << c.answer.name;
    }

    const TransferOutcome refused = tavrel::UploadMultipart({closedUrl(), "f", "t", source}, {});
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.error.empty());
    EXPECT_EQ(results(), tavrel::FailureText(refused.error) + "\r\n");

    // A file that cannot be opened: nothing of the upload began, and the logs stay as they were.
    EXPECT_THROW(tavrel::UploadMultipart({url(), "f", "t", dir.filePath("absent.bin")}, {}),
                 tavrel::FileError);
    EXPECT_EQ(results(), tavrel::FailureText(refused.error) + "\r\n");
}

// A file of many megabytes, whose body's memory is made ready beside the reading: the part the
// server gets is the file, byte for byte.
TEST_F(TransferOutcomes, AMultipartBodyOfManyMegabytesHoldsTheFileExactly) {
    QByteArray bytes(20 * 1024 * 1024 + 77, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((i * 131 + i / 65536) % 256);
    }
    const QString source = writeFile("data.bin", bytes);
    const TransferOutcome outcome = tavrel::UploadMultipart({url(), "field", "title", source}, {});
    ASSERT_TRUE(outcome.ok) << outcome.error;
    ASSERT_EQ(server.requestCount(), 1u);
    const auto request = server.lastRequest();
    ASSERT_EQ(request->parts.size(), 1u);
    EXPECT_TRUE(request->parts[0].content == bytes.toStdString())
        << request->parts[0].content.size() << " bytes";
}

// The one-line copy takes its name's place in the folder: a link found there is replaced, never
// written through, and a name that reaches the source itself is refused before any write.
TEST_F(TransferOutcomes, SideCopyNeverWritesThroughALink) {
    namespace fs = std::filesystem;
    const fs::path here = dir.path().toStdString();
    const std::string source = "{\r\n\"a\": 1\r\n}\r\n";
    const struct {
        const char* name;
        std::function<void()> arrange;  // makes data.json
        bool posted;
    } cases[] = {
        {"symbolic link to the source", [&] { fs::create_symlink("data.txt", here / "data.json"); },
         false},
        {"hard link to the source",
         [&] { fs::create_hard_link(here / "data.txt", here / "data.json"); }, false},
        {"symbolic link to another file",
         [&] { fs::create_symlink("other.txt", here / "data.json"); }, true},
        {"directory", [&] { fs::create_directory(here / "data.json"); }, false},
    };
    for (const auto& c : cases) {
#ifdef _WIN32
        if (std::string_view(c.name).starts_with("symbolic")) {
            std::cout << "[ SKIPPED  ] " << c.name << ": "
                      << "MinGW's std::filesystem cannot make symbolic links on Windows" << '\n';
            continue;
        }
#endif
        for (const auto& entry : fs::directory_iterator(here)) {
            fs::remove_all(entry.path());
        }
        writeFile("data.txt", QByteArray::fromStdString(source));
        writeFile("other.txt", "other");
        c.arrange();
        server.clearRequests();
        try {
            tavrel::PostJsonFile({url(), "title", dir.filePath("data.txt")}, {});
            EXPECT_TRUE(c.posted) << c.name;
            EXPECT_FALSE(fs::is_symlink(here / "data.json")) << c.name;
            EXPECT_EQ(ReadAll(here / "data.json"), "{\"a\": 1}\r\n") << c.name;
        } catch (const tavrel::FileError& error) {
            EXPECT_FALSE(c.posted) << c.name << ": " << error.what();
            EXPECT_NE(std::string(error.what()).find("data.json"), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(server.requestCount(), c.posted ? 1u : 0u) << c.name;
        EXPECT_EQ(ReadAll(here / "data.txt"), source) << c.name;
        EXPECT_EQ(ReadAll(here / "other.txt"), "other") << c.name;
        // Nothing is left behind but the files the case made.
        EXPECT_EQ(std::distance(fs::directory_iterator(here), fs::directory_iterator()), 5)
            << c.name;
    }
}

TEST_F(TransferOutcomes, ACopyThatNamesTheSourceSaysSo) {
    namespace fs = std::filesystem;
    const fs::path here = dir.path().toStdString();
    writeFile("data.txt", "{}");
#ifdef _WIN32
    GTEST_SKIP() << "MinGW's std::filesystem cannot make symbolic links on Windows";
#endif
    fs::create_symlink("data.txt", here / "data.json");
    try {
        tavrel::PostJsonFile({url(), "title", dir.filePath("data.txt")}, {});
        FAIL() << "the copy was written";
    } catch (const tavrel::FileError& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find((here / "data.json").string()), std::string::npos) << text;
        EXPECT_NE(text.find((here / "data.txt").string()), std::string::npos) << text;
    }
}

// The old copy stays whole when the new one cannot be written.
TEST_F(TransferOutcomes, ReadOnlyFolderKeepsTheOldCopy) {
    namespace fs = std::filesystem;
    const fs::path data = fs::path(dir.path().toStdString()) / "data";
    fs::create_directory(data);
    writeFile("data/in.txt", "{\r\n}");
    writeFile("data/in.json", "old copy\r\n");
    fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
    if (std::ofstream(data / "probe").is_open()) {
        fs::remove(data / "probe");
        fs::permissions(data, fs::perms::owner_all);
        GTEST_SKIP() << "permissions do not stop writes here (running as root?)";
    }
    EXPECT_THROW(tavrel::PostJsonFile({url(), "title", dir.filePath("data/in.txt")}, {}),
                 tavrel::FileError);
    fs::permissions(data, fs::perms::owner_all);
    EXPECT_EQ(ReadAll(data / "in.json"), "old copy\r\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), 2);
    EXPECT_EQ(server.requestCount(), 0u);
}

// Run in a child under an address-space limit: the file's size is far above it.
TEST_F(TransferOutcomes, JsonPostOfAFileTooLargeForMemorySaysSo) {
#if !defined(__linux__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "needs an address-space limit: Linux, without AddressSanitizer's shadow memory";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString big = dir.filePath("big.txt");
    {
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(qint64{4} << 30));  // sparse: no disk space used
    }
    const auto postUnderLimit = [&] {
        const rlimit limit{rlim_t{2} << 30, rlim_t{2} << 30};
        setrlimit(RLIMIT_AS, &limit);
        try {
            tavrel::PostJsonFile({url(), "title", big}, {});
        } catch (const std::exception& error) {
            // The child runs in a directory of its own: it tells what its trace log holds.
            std::fprintf(stderr, "%s\n", results().c_str());
            std::exit(3);
        }
        std::exit(0);
    };
    EXPECT_EXIT(postUnderLimit(), ::testing::ExitedWithCode(3),
                "Something bad happened: File too large to post: \".*big.txt\" "
                "\\(4294967296 bytes\\)");
#endif
}

}  // namespace
