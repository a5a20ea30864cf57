// The automatic run with a fast timer: one transfer on the fifth handled tick, the close ten
// handled ticks after it returns, nothing when idle, and no close after an escaped error.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <thread>

#include "CommandLine.h"
#include "RecordingServer.h"
#include "TForm1.h"
#include "TextView.h"
#include "WindowTestSupport.h"

namespace {

using tavrel::test::RecordedRequest;
using tavrel::test::RecordingServer;
using tavrel::test::ScriptedResponse;

// Fifteen ticks at this interval take about 75 ms.
constexpr int kTickMs = 5;

// Each test gets its own server and dialogs. A form made in a test body is destroyed before them.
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
        // The tick limit ends runs that are expected to stay open, and the 20 seconds end a run
        // whose ticks never come, so neither can hang the test.
        while (form.isVisible() && form.iiCpt < stopAtTick && clock.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        return !form.isVisible();
    }

    RecordingServer server;
    FakeDialogs dialogs;
};

TEST_F(Schedule, NoFileRunSendsOneGetAndClosesOnTheFifteenthTick) {
    server.setDefaultResponse({200, {}, "OK"});
    // The third argument is in lower case here and in upper case in other tests; both must give a
    // run without a file.
    TForm1 form(
        ReadCommandLine({QString::fromStdString(server.url("/sync?run=1")), "Nightly", "nofile"}),
        dialogs);
    EXPECT_TRUE(runUntilClosed(form));
    // Five ticks up to the transfer and ten of countdown make 15, and the counter stops there
    // because the window has closed.
    EXPECT_EQ(form.iiCpt, 15);
    EXPECT_EQ(form.iiCptMax, 15);
    // The later checks dereference lastRequest(), so the test stops here unless exactly one
    // request came.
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
    // The file's three lines are sent joined without their breaks, while Memo1 below shows them
    // with the breaks given back, except the final one.
    EXPECT_EQ(server.lastRequest()->body, "{\"a\": 1}");
    EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(),
              QStringLiteral("Results: OK - 200"));
    EXPECT_EQ(form.findChild<TextView*>(QStringLiteral("Memo1"))->toPlainText(),
              QStringLiteral("{\n\"a\": 1\n}"));
    EXPECT_EQ(form.exitCode(), TForm1::kExitSuccess);
}

TEST_F(Schedule, AnswersThatFailStillCloseButSetTheExitCode) {
    const QString source = writeFile("export.txt", "{}");
    // The first case fails through its text although the status is 200, the second through its
    // status. Both are failures the run handles itself, so the countdown still closes the window.
    const struct {
        const char* name;
        QString file;
        ScriptedResponse answer;
    } cases[] = {
        {"notification with Erreur", "NOFILE", {200, {}, "Erreur: base indisponible"}},
        {"json post with 500", source, {500, {}, "crash"}},
    };
    for (const auto& c : cases) {
        // Both cases share one server, so the answer is replaced before each form starts. The form
        // is new each time and counts its ticks from zero.
        server.setDefaultResponse(c.answer);
        TForm1 form(ReadCommandLine({QString::fromStdString(server.url("/x")), "m", c.file}),
                    dialogs);
        EXPECT_TRUE(runUntilClosed(form)) << c.name;
        EXPECT_EQ(form.exitCode(), TForm1::kExitTransferFailed) << c.name;
    }
}

TEST_F(Schedule, EscapedErrorShowsTheDialogAndKeepsTheWindowOpen) {
    server.setDefaultResponse({404, {}, "gone"});
    TForm1 form(ReadCommandLine({QString::fromStdString(server.url("/sync")), "m", "NOFILE"}),
                dialogs);
    // Forty ticks is well past the fifteenth, on which a run with a handled answer would have
    // closed.
    EXPECT_FALSE(runUntilClosed(form, 40));
    EXPECT_EQ(dialogs.errors, QStringList{"Unexpected response status code: 404"});
    // No countdown was set: after a transfer that returns normally this holds the closing tick, 15
    // in the first test.
    EXPECT_EQ(form.iiCptMax, 0);
    EXPECT_GE(form.iiCpt, 40);
    // The ticks went on to 40 after the error, yet the transfer was not tried again.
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
    // 300 ms leaves room for about 60 ticks of 5 ms, far more than a scheduled run needs to send
    // and close.
    while (clock.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    EXPECT_TRUE(form.isVisible());
    // The timer fires, but a form without a command line does not count its ticks.
    EXPECT_EQ(form.iiCpt, 0);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(form.exitCode(), TForm1::kExitCommandLineRefused);
}

TEST_F(Schedule, CloseCountsTicksAfterASlowTransferReturns) {
    // Static, so that the handler can use it without capturing it, even where it is bound to a
    // reference.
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
    // The transfer alone lasts as long as 80 intervals of 5 ms, yet the count is still 5 + 10. The
    // elapsed time must therefore be at least 400 + 50 = 450 ms.
    EXPECT_EQ(form.iiCpt, 15);
    // Ticks that fell due during the transfer are not counted one by one: the ten ticks of the
    // countdown all come after it.
    EXPECT_GE(clock.elapsed(), kSlowMs + 10 * kTickMs);
}

TEST_F(Schedule, ClosingEarlyLeavesAFailureExitCode) {
    TForm1 form(ReadCommandLine({QString::fromStdString(server.url("/x")), "m", "NOFILE"}),
                dialogs);
    form.show();
    // No events are processed between show and close, so no tick is handled and nothing is sent.
    // The exit code must already be the failing one before any transfer has run.
    form.close();
    EXPECT_EQ(form.exitCode(), TForm1::kExitTransferFailed);
    EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
