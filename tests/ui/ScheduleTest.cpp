// The automatic run with a fast timer: one transfer on the fifth handled tick, the close ten
// handled ticks after it returns, nothing when idle, and no close after an escaped error.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "CommandLine.h"
#include "RawServer.h"
#include "RecordingServer.h"
#include "StopRequest.h"
#include "TForm1.h"
#include "TextView.h"
#include "WindowTestSupport.h"

namespace {

using tavrel::test::RawServer;
using tavrel::test::RecordedRequest;
using tavrel::test::RecordingServer;
using tavrel::test::ScriptedResponse;

constexpr int kTickMs = 5;

class Schedule : public InTempDir {
  protected:
    // Shows the window with a fast timer and turns the event loop until it closes or until
    // the tick count reaches stopAtTick; true when the window closed by itself.
    bool runUntilClosed(TForm1& form, int stopAtTick = 100) {
        auto* timer = form.findChild<QTimer*>(QStringLiteral("Timer1"));
        timer->setInterval(kTickMs);
        form.show();
        QElapsedTimer clock;
        clock.start();
        while (form.isVisible() && form.iiCpt < stopAtTick && clock.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        // Ticks that would still come after the close must not count.
        QElapsedTimer after;
        after.start();
        while (!form.isVisible() && after.elapsed() < 4 * kTickMs) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, kTickMs);
        }
        return !form.isVisible();
    }

    RecordingServer server;
    FakeDialogs dialogs;
};

TEST_F(Schedule, NoFileRunSendsOneGetAndClosesOnTheFifteenthTick) {
    server.setDefaultResponse({200, {}, "OK"});
    TForm1 form(
        ReadCommandLine({QString::fromStdString(server.url("/sync?run=1")), "Nightly", "nofile"}),
        dialogs);
    EXPECT_TRUE(runUntilClosed(form));
    EXPECT_EQ(form.iiCpt, 15);
    EXPECT_EQ(form.iiCptMax, 15);
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.lastRequest()->method, "GET");
    EXPECT_EQ(server.lastRequest()->target, "/sync?run=1");
    EXPECT_EQ(form.exitCode(), TForm1::kExitSuccess);
    EXPECT_EQ(readFile("TavrelResults.log"), "OK\r\n");
    EXPECT_TRUE(dialogs.messages.isEmpty());
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(Schedule, FileRunPostsOnceAndShowsTheOutcome) {
    const QString source = writeFile("export.txt", "{\n\"a\": 1\n}\n");
    TForm1 form(ReadCommandLine({QString::fromStdString(server.url("/import")), "Nightly", source}),
                dialogs);
    EXPECT_TRUE(runUntilClosed(form));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.lastRequest()->method, "POST");
    EXPECT_EQ(server.lastRequest()->body, "{\"a\": 1}");
    EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(),
              QStringLiteral("Results: OK - 200"));
    EXPECT_EQ(form.findChild<TextView*>(QStringLiteral("Memo1"))->toPlainText(),
              QStringLiteral("{\n\"a\": 1\n}"));
    EXPECT_EQ(form.exitCode(), TForm1::kExitSuccess);
}

TEST_F(Schedule, AnswersThatFailStillCloseButSetTheExitCode) {
    const QString source = writeFile("export.txt", "{}");
    const struct {
        const char* name;
        QString file;
        ScriptedResponse answer;
    } cases[] = {
        {"notification with Erreur", "NOFILE", {200, {}, "Erreur: base indisponible"}},
        {"json post with 500", source, {500, {}, "crash"}},
    };
    for (const auto& c : cases) {
        server.setDefaultResponse(c.answer);
        TForm1 form(ReadCommandLine({QString::fromStdString(server.url("/x")), "m", c.file}),
                    dialogs);
        EXPECT_TRUE(runUntilClosed(form)) << c.name;
        EXPECT_EQ(form.exitCode(), TForm1::kExitTransferFailed) << c.name;
    }
}

// The exit code and the logs never disagree: a run whose results file holds a failure exits 1,
// also when the server had answered 200 before the failure; a status line the client reads
// is the status the run is judged by.
TEST_F(Schedule, TheExitCodeTellsWhatTheLogsTell) {
    const QString source = writeFile("export.txt", "{}");
    const std::string cutShort = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfive.";
    const struct {
        const char* name;
        QString file;
        std::string reply;
        int exitCode;
    } cases[] = {
        {"json post cut short after 200", source, cutShort, TForm1::kExitTransferFailed},
        {"json post with broken chunking", source,
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
         TForm1::kExitTransferFailed},
        {"json post answered with two spaces", source, RawServer::reply("HTTP/1.1  200 OK", "done"),
         TForm1::kExitSuccess},
        {"notification answered with two spaces", "NOFILE",
         RawServer::reply("HTTP/1.1  200 OK", "done"), TForm1::kExitSuccess},
    };
    for (const auto& c : cases) {
        RawServer raw(c.reply);
        TForm1 form(ReadCommandLine({QString::fromStdString(raw.url("/x")), "m", c.file}), dialogs);
        EXPECT_TRUE(runUntilClosed(form)) << c.name;
        EXPECT_EQ(form.exitCode(), c.exitCode) << c.name;
        const QByteArray results = readFile("TavrelResults.log");
        EXPECT_EQ(results.startsWith("Something bad happened: "),
                  c.exitCode == TForm1::kExitTransferFailed)
            << c.name << ": " << results.toStdString();
        if (c.reply == cutShort) {
            EXPECT_EQ(results,
                      "Something bad happened: the server answered 200 OK, then: transfer closed "
                      "with 95 bytes remaining to read (the answer stopped in its body, after 5 "
                      "bytes); the server accepted the data (status 200): do not send it "
                      "again\r\n");
        }
    }
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

#ifndef _WIN32
// Opens and closes the FIFO for writing if the test is still waiting after ten seconds, so that
// a run blocked in its open fails the test instead of hanging it.
class FifoUnblocker {
  public:
    explicit FifoUnblocker(std::string path)
        : path_(std::move(path)), thread_([this] {
              std::unique_lock lock(mutex_);
              if (!done_.wait_for(lock, std::chrono::seconds(10), [this] { return finished_; })) {
                  blocked_ = true;
                  ::close(::open(path_.c_str(), O_RDWR));
              }
          }) {}
    ~FifoUnblocker() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_one();
        thread_.join();
    }
    bool blocked() {
        std::lock_guard lock(mutex_);
        return blocked_;
    }

  private:
    std::string path_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    bool blocked_ = false;
    std::thread thread_;
};
#endif

// The start-up check only asks that the file exists; the transfer then refuses the FIFO at
// once instead of waiting for ever for a writer.
TEST_F(Schedule, AFifoAsTheDataFileFailsTheRunAtOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFOs in its file system";
#else
    const QString fifo = path("pipe.txt");
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    TForm1 form(ReadCommandLine({QString::fromStdString(server.url("/x")), "m", fifo}), dialogs);
    FifoUnblocker unblocker(fifo.toStdString());
    EXPECT_FALSE(runUntilClosed(form, 10));
    EXPECT_FALSE(unblocker.blocked()) << "the run blocked in the open of the FIFO";
    const QString expected = "Cannot open file \"" + fifo +
                             "\": it is a FIFO (named pipe), not a regular file; nothing was sent";
    EXPECT_EQ(dialogs.errors, QStringList{expected});
    EXPECT_EQ(readFile("TavrelResults.log"),
              "Something bad happened: " + expected.toUtf8() + "\r\n");
    EXPECT_EQ(form.exitCode(), TForm1::kExitTransferFailed);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_FALSE(QFile::exists(path("pipe.json")));
#endif
}

TEST_F(Schedule, EscapedErrorShowsTheDialogAndKeepsTheWindowOpen) {
    server.setDefaultResponse({404, {}, "gone"});
    TForm1 form(ReadCommandLine({QString::fromStdString(server.url("/sync")), "m", "NOFILE"}),
                dialogs);
    EXPECT_FALSE(runUntilClosed(form, 40));
    EXPECT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors.value(0).startsWith("Unexpected response status code: 404"))
        << dialogs.errors.join(u'\n').toStdString();
    EXPECT_EQ(form.iiCptMax, 0);
    EXPECT_GE(form.iiCpt, 40);
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(form.exitCode(), TForm1::kExitTransferFailed);
}

TEST_F(Schedule, IdleWindowIgnoresTicks) {
    TForm1 form(ReadCommandLine({}), dialogs);
    auto* timer = form.findChild<QTimer*>(QStringLiteral("Timer1"));
    timer->setInterval(kTickMs);
    form.show();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.iiCpt, 0);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(form.exitCode(), TForm1::kExitCommandLineRefused);
}

TEST_F(Schedule, CloseCountsTicksAfterASlowTransferReturns) {
    static constexpr int kSlowMs = 400;
    server.setHandler([](const RecordedRequest&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kSlowMs));
        return ScriptedResponse{200, {}, "OK"};
    });
    TForm1 form(ReadCommandLine({QString::fromStdString(server.url("/slow")), "m", "NOFILE"}),
                dialogs);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(runUntilClosed(form));
    EXPECT_EQ(form.iiCpt, 15);
    // Ticks that fell due during the transfer are not counted one by one: the ten ticks of the
    // countdown all come after it.
    EXPECT_GE(clock.elapsed(), kSlowMs + 10 * kTickMs);
}

// Closed from outside before its transfer (a person, taskkill without /F), the run fails with
// an entry that says why and that nothing was sent; closed after it, the transfer's outcome
// stands and nothing more is logged.
TEST_F(Schedule, ClosingBeforeTheTransferLogsTheStopAndFails) {
    server.setDefaultResponse({200, {}, "OK"});
    TForm1 form(ReadCommandLine({QString::fromStdString(server.url("/x")), "Nightly", "NOFILE"}),
                dialogs);
    form.show();
    form.close();
    EXPECT_EQ(form.exitCode(), TForm1::kExitTransferFailed);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(readFile("TavrelResults.log"),
              "Something bad happened: stopped by a close request before the transfer: nothing "
              "was sent\r\n");

    QFile::remove(path("TavrelResults.log"));
    TForm1 done(ReadCommandLine({QString::fromStdString(server.url("/x")), "Nightly", "NOFILE"}),
                dialogs);
    EXPECT_FALSE(runUntilClosed(done, 6));
    done.close();
    EXPECT_EQ(done.exitCode(), TForm1::kExitSuccess);
    EXPECT_EQ(readFile("TavrelResults.log"), "OK\r\n");
}

// A log-off or shutdown (WM_ENDSESSION on Windows) or a signal reaching the event loop: the
// entry is written at once, with the phase of the run, and the run ends through the stop.
TEST_F(Schedule, AStopOutsideATransferIsLoggedAtOnceThenEndsTheRun) {
    const struct {
        const char* name;
        int ticksFirst;
        const char* results;
    } cases[] = {
        {"before the transfer", 2,
         "Something bad happened: stopped by a log-off or shutdown before the transfer: nothing "
         "was sent\r\n"},
        {"after the transfer", 7,
         "Something bad happened: stopped by a log-off or shutdown after the transfer had ended; "
         "its outcome stands: an empty answer\r\n"},
    };
    for (const auto& c : cases) {
        TForm1 form(
            ReadCommandLine({QString::fromStdString(server.url("/x")), "Nightly", "NOFILE"}),
            dialogs);
        int ended = 0;
        form.setStopEnd([&ended] { ++ended; });
        for (int tick = 0; tick < c.ticksFirst; ++tick) {
            form.Timer1Timer();
        }
        tavrel::RequestStop("a log-off or shutdown");
        form.onStopRequested();
        tavrel::seams::ClearStopRequest();
        EXPECT_EQ(ended, 1) << c.name;
        EXPECT_EQ(form.exitCode(), TForm1::kExitTransferFailed) << c.name;
        EXPECT_EQ(readFile("TavrelResults.log").toStdString(), c.results) << c.name;
    }
}

// A stop while the box of a refused command line waits for a person (a real box runs an event
// loop of its own until dismissed): the run ends through the stop at once, and writes nothing, as
// a refused command line never does.
TEST_F(Schedule, AStopWhileTheRefusalBoxWaitsEndsTheRunAndWritesNothing) {
    QEventLoop box;
    bool boxShown = false;
    dialogs.onMessage = [&](const QString&) {
        boxShown = true;
        QTimer::singleShot(20, [] { tavrel::RequestStop("SIGTERM"); });
        // Dismissed by nobody: only the stop's end leaves it.
        QTimer::singleShot(10000, &box, &QEventLoop::quit);
        box.exec();
    };
    int ended = 0;
    TForm1 form(
        ReadCommandLine({QString::fromStdString(server.url("/x")), "Nightly", path("absent.txt")}),
        dialogs, [&] {
            ++ended;
            box.quit();
        });
    tavrel::seams::ClearStopRequest();
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(form.exitCode(), TForm1::kExitCommandLineRefused);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace
