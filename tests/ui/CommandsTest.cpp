// The two buttons, the error dialog behind every handler, and events that arrive in the middle
// of an upload.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "CommandLine.h"
#include "LoopbackPort.h"
#include "RawServer.h"
#include "RecordingServer.h"
#include "TForm1.h"
#include "WindowTestSupport.h"

namespace {

using tavrel::test::ClosedLoopbackPort;
using tavrel::test::RawServer;
using tavrel::test::RecordingServer;

class Commands : public InTempDir {
  protected:
    void click(TForm1& form, const char* button) {
        form.findChild<QPushButton*>(QLatin1String(button))->click();
    }
    RecordingServer server;
    FakeDialogs dialogs;
};

TEST_F(Commands, UploadReportsSuccessOrTheStoredError) {
    const QString source = writeFile("export.txt", "data");
    const struct {
        int status;
        const char* body;
        const char* message;
    } cases[] = {
        {200, "OK", "Successfully uploaded!"},
        {200, "Erreur interne", "Cannot upload file: \r\nErreur interne"},
        {500, "", "Cannot upload file: \r\nResults: Internal Server Error - 500"},
    };
    for (const auto& c : cases) {
        server.setDefaultResponse({c.status, {}, c.body});
        FakeDialogs answers;
        TForm1 form(ReadCommandLine({QString::fromStdString(server.url("/up")), "m", source}),
                    answers);
        click(form, "bUpload");
        EXPECT_EQ(answers.messages, QStringList{QLatin1String(c.message)});
        EXPECT_TRUE(answers.errors.isEmpty());
    }
}

// Windows users press Enter on a focused button: Enter and the keypad's Enter press it, as Space
// does.
TEST_F(Commands, EnterPressesTheFocusedButton) {
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
    };
    // Each command then fails at once on a file that is not there, before any request.
    TForm1 form(ReadCommandLine({}), dialogs);
    form.setUploadJsonTargetForTesting(QStringLiteral("http://127.0.0.1:1/x"),
                                       path(QStringLiteral("absent.txt")));
    for (const char* button : {"bUpload", "bUploadJSON"}) {
        for (const auto& k : keys) {
            auto* pressed = form.findChild<QPushButton*>(QLatin1String(button));
            int clicks = 0;
            const auto counted =
                QObject::connect(pressed, &QPushButton::clicked, [&clicks] { ++clicks; });
            QKeyEvent press(QEvent::KeyPress, k.key, k.modifiers);
            QKeyEvent release(QEvent::KeyRelease, k.key, k.modifiers);
            QCoreApplication::sendEvent(pressed, &press);
            QCoreApplication::sendEvent(pressed, &release);
            QObject::disconnect(counted);
            EXPECT_EQ(clicks, 1) << button << ", " << k.name;
        }
    }
}

TEST_F(Commands, UploadSendsTheJsonSourceAsFieldNameAfterAJsonPost) {
    const QString source = writeFile("export.txt", "{}");
    TForm1 form(ReadCommandLine({QString::fromStdString(server.url("/up")), "m", source}), dialogs);
    form.UploadFileJson(QString::fromStdString(server.url("/json")), "f", "m", source);
    click(form, "bUpload");
    const auto parts = server.lastRequest()->parts;
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, source.toStdString() + " - 4");
}

TEST_F(Commands, UploadJsonReportsItsOwnOutcome) {
    const QString source = writeFile("test.txt", "{\"v\": 1}");
    server.setResponse("/ok", {200, {}, "fine"});
    server.setResponse("/missing", {404, {}, "nope"});
    const struct {
        const char* path;
        const char* message;
    } cases[] = {
        {"/ok", "Successfully uploaded!"},
        {"/missing", "Cannot upload file: \r\nResults: Not Found - 404"},
    };
    for (const auto& c : cases) {
        FakeDialogs answers;
        TForm1 form(ReadCommandLine({}), answers);
        form.ErrMsg = QStringLiteral("an older upload's error");
        form.setUploadJsonTargetForTesting(QString::fromStdString(server.url(c.path)), source);
        click(form, "bUploadJSON");
        EXPECT_EQ(answers.messages.size(), 2) << "usage message, then the command's own";
        EXPECT_EQ(answers.messages.value(1), QLatin1String(c.message));
        EXPECT_EQ(server.lastRequest()->header("Content-Type"), "application/json");
        EXPECT_EQ(server.lastRequest()->body, "{\"v\": 1}");
    }
}

// A 200 followed by a failure is no success: the message says what the logs say, and that the
// server had answered, so the operator looks before sending the data again.
TEST_F(Commands, UploadJsonCutShortAfterA200ReportsTheFailure) {
    RawServer raw("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfive.");
    const QString source = writeFile("test.txt", "{}");
    TForm1 form(ReadCommandLine({}), dialogs);
    form.setUploadJsonTargetForTesting(QString::fromStdString(raw.url("/x")), source);
    click(form, "bUploadJSON");
    const QString failure = QStringLiteral(
        "Something bad happened: the server answered 200 OK, then: transfer closed with 95 bytes "
        "remaining to read (the answer stopped in its body, after 5 bytes); the server accepted "
        "the data (status 200): do not send it again");
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_EQ(dialogs.messages[1], "Cannot upload file: \r\n" + failure);
    EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(), failure);
    EXPECT_EQ(readFile("TavrelResults.log"), failure.toUtf8() + "\r\n");
}

TEST_F(Commands, UploadJsonFailingToConnectShowsTheConnectionError) {
    ClosedLoopbackPort closed;
    const QString source = writeFile("test.txt", "{}");
    TForm1 form(ReadCommandLine({}), dialogs);
    form.setUploadJsonTargetForTesting(QStringLiteral("http://127.0.0.1:%1/x").arg(closed.port()),
                                       source);
    click(form, "bUploadJSON");
    ASSERT_EQ(dialogs.messages.size(), 2);
    EXPECT_TRUE(dialogs.messages[1].startsWith(
        QStringLiteral("Cannot upload file: \r\nSomething bad happened: ")));
}

TEST_F(Commands, ErrorsThatEscapeAHandlerGoToTheErrorDialog) {
    // The idle window's placeholder file does not exist here.
    TForm1 form(ReadCommandLine({}), dialogs);
    dialogs.messages.clear();
    click(form, "bUpload");
    EXPECT_TRUE(dialogs.messages.isEmpty());
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].startsWith(QStringLiteral("Cannot open file")))
        << dialogs.errors[0].toStdString();
}

TEST_F(Commands, EndingTheProgramFromTheErrorDialogClosesTheWindow) {
    dialogs.errorChoice = UserDialogs::ErrorChoice::EndProgram;
    TForm1 form(ReadCommandLine({}), dialogs);
    form.show();
    click(form, "bUpload");
    EXPECT_EQ(dialogs.errors.size(), 1);
    EXPECT_FALSE(form.isVisible());
    EXPECT_NE(form.exitCode(), TForm1::kExitSuccess);
}

// Clicks, ticks and a close that arrive while an upload reports progress run nested in it; the
// close, however deep, abandons every upload in flight: nothing of them is sent, one entry says
// so, no box is left waiting, and the run ends as a close that stopped it does.
TEST_F(Commands, EventsDuringAnUploadRunNestedAndACloseAbandonsEveryUpload) {
    QByteArray big(2 * 1024 * 1024, 'x');
    const QString bigFile = writeFile("big.bin", big);
    const QString small = writeFile("small.txt", "{\"n\": 1}");
    server.setDefaultResponse({200, {}, "OK"});
    TForm1 form(ReadCommandLine({QString::fromStdString(server.url("/up")), "m", bigFile}),
                dialogs);
    form.setUploadJsonTargetForTesting(QString::fromStdString(server.url("/json")), small);
    form.findChild<QTimer*>(QStringLiteral("Timer1"))->stop();
    form.show();

    // While the big upload reads its file: the transfer tick, a JSON post, a nested upload,
    // and, inside that, a close (a timer of its own: one does not fire again inside its slot).
    int step = 0;
    bool closed = false;
    QTimer nudger;
    nudger.setInterval(0);
    QObject::connect(&nudger, &QTimer::timeout, [&] {
        ++step;
        if (step == 1) {
            for (int tick = 0; tick < 5; ++tick) {
                form.Timer1Timer();
            }
        } else if (step == 2) {
            click(form, "bUploadJSON");
        } else if (step == 3) {
            nudger.stop();
            QTimer::singleShot(0, &form, [&] {
                closed = true;
                form.close();
            });
            click(form, "bUpload");
        }
    });
    nudger.start();
    click(form, "bUpload");

    EXPECT_EQ(step, 3);
    EXPECT_TRUE(closed);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.iiCptMax, 15);
    // The JSON post reported; neither upload did, nobody being there to answer.
    EXPECT_EQ(dialogs.messages, QStringList({"Successfully uploaded!"}));
    EXPECT_TRUE(dialogs.errors.isEmpty());
    ASSERT_EQ(server.requestCount(), 2u);
    for (const auto& request : server.requests()) {
        EXPECT_TRUE(request.parts.empty()) << "an upload was sent to " << request.target;
    }
    EXPECT_EQ(readFile("TavrelResults.log").toStdString(),
              "Something bad happened: stopped by a close request after the transfer had ended; "
              "its outcome stands: Results: OK - 200; 2 uploads in progress were abandoned before "
              "anything of them was sent\r\n");
    EXPECT_EQ(form.exitCode(), TForm1::kExitTransferFailed);
    EXPECT_EQ(form.runOutcome().kind, RunOutcome::Kind::Stopped);
}

}  // namespace
