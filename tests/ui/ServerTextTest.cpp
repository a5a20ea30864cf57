// What a server sends shows as plain text: in the boxes (the real ones), the error dialog and
// the labels, markup is never read as such and nothing it names is ever opened; control bytes
// show escaped; a large answer shows as a screenful of it.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "QtUserDialogs.h"
#include "RawServer.h"
#include "ShownAnswer.h"
#include "TForm1.h"
#include "WindowTestSupport.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using tavrel::test::RawServer;

// A file that no text may make the window open. Where the system has FIFOs it is one, and a
// thread keeps opening its other end: that returns the moment anybody opens it to read (a
// label loading an image), which the test then knows; each reader gets an empty file instead
// of waiting for ever. Elsewhere it is only a name.
class TrapFile {
  public:
    explicit TrapFile(const QString& path) : path_(path) {
#ifndef _WIN32
        EXPECT_EQ(mkfifo(path.toLocal8Bit().constData(), 0600), 0);
        waiter_ = std::thread([this] {
            while (!ending_) {
                const int fd = ::open(path_.toLocal8Bit().constData(), O_WRONLY);
                if (!ending_) {
                    opened_ = true;
                }
                if (fd < 0) {
                    return;
                }
                ::close(fd);
            }
        });
#endif
    }
    ~TrapFile() {
#ifndef _WIN32
        ending_ = true;
        // A reader of its own lets the waiting thread go.
        const int fd = ::open(path_.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
        waiter_.join();
        if (fd >= 0) {
            ::close(fd);
        }
#endif
    }
    TrapFile(const TrapFile&) = delete;
    TrapFile& operator=(const TrapFile&) = delete;

    const QString& path() const {
        return path_;
    }
    bool opened() const {
        return opened_;
    }

  private:
    QString path_;
    std::atomic<bool> ending_{false};
    std::atomic<bool> opened_{false};
    std::thread waiter_;
};

// Answers every box the window opens, as a person would, keeping what it showed and how.
class BoxAnswerer {
  public:
    struct Shown {
        QString text;
        Qt::TextFormat format;
    };

    BoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !box->isVisible()) {
                return;
            }
            shown.push_back({box->text(), box->textFormat()});
            // The error dialog's way out is "Ignore"; a message box's, its OK.
            if (QAbstractButton* out = box->escapeButton()) {
                out->click();
            } else {
                box->done(0);
            }
        });
        timer_.start(10);
    }

    std::vector<Shown> shown;

  private:
    QTimer timer_;
};

enum class Command { Upload, UploadJson, Run };

struct ShownCase {
    const char* name;
    // The answer's status line, header lines and body; "@trap" stands for the trap file's path.
    std::string statusLine;
    std::vector<std::string> headerLines;
    std::string body;
    Command command;
    QString boxShows;     // the box's whole text; "@trap" likewise
    QString label1Shows;  // Label1's text after the command
};

class ServerText : public InTempDir {
  protected:
    static std::string WithTrap(std::string text, const QString& trap) {
        for (std::size_t at; (at = text.find("@trap")) != std::string::npos;) {
            text.replace(at, 5, trap.toStdString());
        }
        return text;
    }
};

TEST_F(ServerText, ShowsAsPlainTextAndOpensNothingItNames) {
    const QString failed = QStringLiteral("Cannot upload file: \r\n");
    const QString img = QStringLiteral("<img src=\"@trap\">");
    const std::vector<ShownCase> cases = {
        {"an Upload answer",
         "HTTP/1.1 200 OK",
         {},
         "Erreur: <img src=\"@trap\">",
         Command::Upload,
         failed + "Erreur: " + img,
         "Erreur: " + img},
        {"a reason phrase",
         "HTTP/1.1 500 <img src=\"@trap\">",
         {},
         "",
         Command::Upload,
         failed + "Results: " + img + " - 500",
         ""},
        {"a redirect target",
         "HTTP/1.1 302 Found",
         {"Location: http://127.0.0.1:99999/<img src=\"@trap\">"},
         "",
         Command::Upload,
         failed + "Invalid redirect target 'http://127.0.0.1:99999/" + img +
             "': Port number was not a decimal number between 0 and 65535; the server answered "
             "302, not 200: it may have taken the file; look at its answer before sending it "
             "again",
         ""},
        {"a redirect target, in the error dialog",
         "HTTP/1.1 302 Found",
         {"Location: http://127.0.0.1:99999/<img src=\"@trap\">"},
         "",
         Command::Run,
         "Invalid redirect target 'http://127.0.0.1:99999/" + img +
             "': Port number was not a decimal number between 0 and 65535; the server answered "
             "302, not 200: it may have taken the notification; look at its answer before "
             "sending it again",
         ""},
        {"bold in a reason phrase",
         "HTTP/1.1 404 <b>Bold</b>",
         {},
         "gone",
         Command::UploadJson,
         failed + "Results: <b>Bold</b> - 404",
         ""},
        {"control bytes in a reason phrase",
         "HTTP/1.1 500 Oops\x1B[31m\a\x1B]0;owned\a",
         {},
         "",
         Command::Upload,
         failed + "Results: Oops\\x1B[31m\\a\\x1B]0;owned\\a - 500",
         ""},
        {"control bytes in an Upload answer",
         "HTTP/1.1 200 OK",
         {},
         "Erreur\r\nSuccessfully uploaded!\x1B[2J",
         Command::Upload,
         failed + "Erreur\\r\\nSuccessfully uploaded!\\x1B[2J",
         "Erreur\\r\\nSuccessfully uploaded!\\x1B[2J"},
    };
    for (const ShownCase& c : cases) {
        const TrapFile trap(path(QStringLiteral("trap-%1").arg(&c - cases.data())));
        std::vector<std::string> headerLines;
        for (const std::string& line : c.headerLines) {
            headerLines.push_back(WithTrap(line, trap.path()));
        }
        RawServer server(RawServer::reply(WithTrap(c.statusLine, trap.path()),
                                          WithTrap(c.body, trap.path()), headerLines));
        const QString url = QString::fromStdString(server.url("/upload"));
        const QString file = writeFile(QStringLiteral("data.txt"), "{}");
        QtUserDialogs dialogs;
        BoxAnswerer answerer;
        TForm1 form(ReadCommandLine({url, QStringLiteral("Nightly"),
                                     c.command == Command::Run ? QStringLiteral("NOFILE") : file}),
                    dialogs);
        form.setUploadJsonTargetForTesting(url, file);
        form.setStopEnd([] {});
        form.show();
        if (c.command == Command::Run) {
            form.findChild<QTimer*>(QStringLiteral("Timer1"))->setInterval(5);
        } else {
            form.findChild<QPushButton*>(c.command == Command::Upload ? "bUpload" : "bUploadJSON")
                ->click();
        }
        QElapsedTimer clock;
        clock.start();
        while (answerer.shown.empty() && clock.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }

        ASSERT_EQ(answerer.shown.size(), 1u) << c.name;
        const QString shownText =
            QString::fromStdString(WithTrap(c.boxShows.toStdString(), trap.path()));
        EXPECT_EQ(answerer.shown[0].text, shownText) << c.name;
        EXPECT_EQ(answerer.shown[0].format, Qt::PlainText) << c.name;
        const auto* label1 = form.findChild<QLabel*>(QStringLiteral("Label1"));
        EXPECT_EQ(label1->text(),
                  QString::fromStdString(WithTrap(c.label1Shows.toStdString(), trap.path())))
            << c.name;
        for (const QLabel* label : form.findChildren<QLabel*>()) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText)
                << c.name << ": " << label->objectName().toStdString();
        }
        if (c.command == Command::UploadJson) {
            EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->text(),
                      QStringLiteral("Results: <b>Bold</b> - 404"));
        }
        EXPECT_FALSE(trap.opened()) << c.name << ": the window opened the file its text names";
    }
}

// A large answer shows as a screenful, which says there is more and where it is whole; the
// daily log keeps every byte.
TEST_F(ServerText, ALargeUploadAnswerShowsAScreenfulOfIt) {
    const std::string answer = "Erreur: " + std::string(20 << 20, 'x');
    RawServer server(RawServer::reply("HTTP/1.1 200 OK", answer));
    const QString file = writeFile(QStringLiteral("data.txt"), "{}");
    FakeDialogs dialogs;
    TForm1 form(ReadCommandLine({QString::fromStdString(server.url("/upload")),
                                 QStringLiteral("Nightly"), file}),
                dialogs);
    form.show();
    QElapsedTimer clock;
    clock.start();
    form.findChild<QPushButton*>(QStringLiteral("bUpload"))->click();
    const qint64 boxAfter = clock.elapsed();

    const QString shown = QString::fromStdString(tavrel::ShownAnswer(answer));
    EXPECT_TRUE(
        shown.endsWith(QStringLiteral("[... and 20905992 bytes more, 20971528 in all: "
                                      "the daily log holds the whole answer]")))
        << shown.right(100).toStdString();
    // Compared whole, shown apart: a failure prints no megabytes.
    EXPECT_TRUE(form.findChild<QLabel*>(QStringLiteral("Label1"))->text() == shown);
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0] == QStringLiteral("Cannot upload file: \r\n") + shown)
        << dialogs.messages[0].right(200).toStdString();
    EXPECT_TRUE(readFile(QStringLiteral("TavrelResults.log")) ==
                QByteArray::fromStdString(answer + "\r\n"));
    // A figure, not a check: timings belong to the benchmark.
    RecordProperty("box_after_ms", static_cast<int>(boxAfter));
}

}  // namespace
