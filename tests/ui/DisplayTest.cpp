// Closes and choices while work is nested, as a person makes them: on a real display where the
// suite has one (xvfb-run ./test.sh: real boxes, clicked), and headless through a seam otherwise
// (boxes answered by FakeDialogs). The close comes as the toolkit hands the window manager's to
// the window.
#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <memory>
#include <thread>

#include "CommandLine.h"
#include "QtUserDialogs.h"
#include "RecordingServer.h"
#include "TForm1.h"
#include "WindowTestSupport.h"

namespace {

using tavrel::test::RecordedRequest;
using tavrel::test::RecordingServer;
using tavrel::test::ScriptedResponse;

bool OnDisplay() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The window manager's close (Alt+F4, the title bar's button) as the toolkit hands it to the
// window: a close event, posted from any thread. (Sent as a real WM_DELETE_WINDOW, Qt 6.4's xcb
// platform delivers it inside nested event processing only some of the time, also in a program
// of a few lines, so the test would depend on that; see the note of this change.)
void CloseAsTheWindowManagerDoes(QWindow* window) {
    QCoreApplication::postEvent(window, new QCloseEvent);
}

// Real boxes on a display; each box still open after `patience` is dismissed and counted, so
// that a box left waiting fails the test instead of hanging it.
class Boxes {
  public:
    Boxes() {
        if (OnDisplay()) {
            real = std::make_unique<QtUserDialogs>();
        }
        watch.setInterval(100);
        QObject::connect(&watch, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                seen.invalidate();
                return;
            }
            if (!seen.isValid()) {
                seen.start();
                shown << box->text();
                if (onBox) {
                    onBox(*box);
                }
            } else if (seen.elapsed() > 3000) {
                leftWaiting << box->text();
                box->reject();
            }
        });
        watch.start();
    }
    UserDialogs& dialogs() { return real ? static_cast<UserDialogs&>(*real) : fake; }
    QStringList texts() const { return real ? shown : fake.messages + fake.errors; }

    FakeDialogs fake;
    std::unique_ptr<QtUserDialogs> real;
    std::function<void(QMessageBox&)> onBox;
    QStringList shown;
    QStringList leftWaiting;

  private:
    QTimer watch;
    QElapsedTimer seen;
};

// Shown and mapped, as a window a person closes is.
void ShowAndWait(TForm1& form) {
    form.show();
    QElapsedTimer clock;
    clock.start();
    while (!form.windowHandle()->isExposed() && clock.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
}

void TurnUntilClosed(TForm1& form, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (form.isVisible() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
}

class Nested : public InTempDir {
  protected:
    QString bigFile() { return writeFile(QStringLiteral("big.bin"), QByteArray(8 << 20, 'x')); }
    static QByteArray results() { return readFile(QStringLiteral("TavrelResults.log")); }
    void click(TForm1& form, const char* name) {
        QMetaObject::invokeMethod(form.findChild<QPushButton*>(QLatin1String(name)),
                                  &QPushButton::click, Qt::QueuedConnection);
    }

    RecordingServer server;
};

// The window manager closes the window while an Upload reads its file, before the run's
// transfer: the Upload is abandoned and never sent, one entry says nothing was sent.
TEST_F(Nested, TheWindowManagersCloseDuringAnUploadsReadAbandonsIt) {
    Boxes boxes;
    TForm1 form(ReadCommandLine({QString::fromStdString(server.url("/up")), "Nightly", bigFile()}),
                boxes.dialogs());
    bool closeSent = false;
    QObject::connect(&form.run(), &Run::uploadRead, &form, [&](TUploadStream*, qint64, qint64) {
        if (!closeSent) {
            closeSent = true;
            CloseAsTheWindowManagerDoes(form.windowHandle());
        }
    });
    ShowAndWait(form);
    click(form, "bUpload");
    TurnUntilClosed(form);
    ASSERT_TRUE(closeSent);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(results(),
              "Something bad happened: stopped by a close request before the transfer: nothing "
              "was sent\r\n");
    EXPECT_EQ(form.exitCode(), TForm1::kExitTransferFailed);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(" | ").toStdString();
    EXPECT_TRUE(boxes.leftWaiting.isEmpty());
}

// Alt+F4 while Upload JSON waits for a long answer (the window cannot handle it meanwhile): the
// close is heard before the outcome's box opens, so it is not dropped for a blocked window.
TEST_F(Nested, ACloseDuringUploadJsonsLongAnswerIsHeardBeforeItsBox) {
    Boxes boxes;
    std::atomic<QWindow*> target{nullptr};
    server.setHandler([&](const RecordedRequest&) {
        CloseAsTheWindowManagerDoes(target.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return ScriptedResponse{200, {}, "imported"};
    });
    const QString source = writeFile(QStringLiteral("test.txt"), "{\"v\": 1}");
    // Armed, its own transfer still to come.
    TForm1 form(ReadCommandLine({QString::fromStdString(server.url("/x")), "Nightly", "NOFILE"}),
                boxes.dialogs());
    form.findChild<QTimer*>(QStringLiteral("Timer1"))->stop();
    form.setUploadJsonTargetForTesting(QString::fromStdString(server.url("/json")), source);
    ShowAndWait(form);
    target = form.windowHandle();
    click(form, "bUploadJSON");
    TurnUntilClosed(form);
    EXPECT_FALSE(form.isVisible()) << "the close was dropped";
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(" | ").toStdString();
    EXPECT_TRUE(boxes.leftWaiting.isEmpty());
    EXPECT_EQ(results(),
              "Something bad happened: stopped by a close request after the transfer had ended; "
              "its outcome stands: Results: OK - 200\r\n");
    EXPECT_EQ(form.exitCode(), TForm1::kExitTransferFailed);
}

// "End program" in the error dialog of a command nested in an Upload: the Upload is abandoned
// and never sent, one entry tells of it, and the run ends as a failure.
TEST_F(Nested, EndProgramInADialogNestedInAnUploadAbandonsIt) {
    Boxes boxes;
    boxes.fake.errorChoice = UserDialogs::ErrorChoice::EndProgram;
    boxes.onBox = [](QMessageBox& box) {
        for (QAbstractButton* button : box.buttons()) {
            if (button->text() == QLatin1String("End program")) {
                QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
            }
        }
    };
    TForm1 form(ReadCommandLine({QString::fromStdString(server.url("/up")), "Nightly", bigFile()}),
                boxes.dialogs());
    form.setUploadJsonTargetForTesting(QStringLiteral("http://127.0.0.1:1/x"),
                                       path(QStringLiteral("absent.txt")));
    bool clicked = false;
    QObject::connect(&form.run(), &Run::uploadRead, &form, [&](TUploadStream*, qint64, qint64) {
        if (!clicked) {
            clicked = true;
            click(form, "bUploadJSON");
        }
    });
    ShowAndWait(form);
    click(form, "bUpload");
    TurnUntilClosed(form);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(server.requestCount(), 0u);
    // The system's own words for a missing file sit between the two parts.
    const std::string entry = results().toStdString();
    EXPECT_TRUE(entry.starts_with(
        "Something bad happened: stopped by the error dialog's End program after the transfer "
        "had ended; its outcome stands: it failed: Cannot open file \"" +
        path(QStringLiteral("absent.txt")).toStdString() + "\": "))
        << entry;
    EXPECT_TRUE(
        entry.ends_with("; nothing was sent; an upload in progress was abandoned before "
                        "anything of it was sent\r\n"))
        << entry;
    EXPECT_EQ(form.exitCode(), TForm1::kExitTransferFailed);
    EXPECT_EQ(form.runOutcome().kind, RunOutcome::Kind::Failed);
    ASSERT_EQ(boxes.texts().size(), 1);
    EXPECT_TRUE(boxes.texts()[0].startsWith(QStringLiteral("Cannot open file")));
    EXPECT_TRUE(boxes.leftWaiting.isEmpty());
}

}  // namespace

int main(int argc, char** argv) {
    // On the display where there is one, as a person sees the program; headless otherwise.
#ifdef TAVREL_HAVE_X11
    qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
#else
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
