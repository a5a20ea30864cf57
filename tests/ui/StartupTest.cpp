// Start-up: what the window shows and whether it is armed, for each kind of command line.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "CommandLine.h"
#include "HeadlessStart.h"
#include "TForm1.h"
#include "TextView.h"
#include "WindowTestSupport.h"

namespace {

const QString kUsage = QString::fromUtf8(
    "Erreur dans les paramètres - utilisation : ProjectTavrel urlforsynchro messageinfo "
    "filetosend");

QString text(const TForm1& form, const char* name) {
    return form.findChild<QLabel*>(QLatin1String(name))->text();
}

struct CommandLineCase {
    const char* name;
    QStringList arguments;  // "@" stands for an existing file in the test folder
    QStringList messages;   // "@" as above
    bool shownArguments;    // labels show arguments 1 to 3
    const char* marker;
    int exitCode;
};

void PrintTo(const CommandLineCase& c, std::ostream* os) {
    *os << c.name;
}

class CommandLine : public InTempDir, public ::testing::WithParamInterface<CommandLineCase> {};

TEST_P(CommandLine, ShowsMessagesLabelsAndMarker) {
    const QString existing = writeFile("data.txt", "{}");
    const auto expand = [&](QStringList list) {
        for (QString& item : list) {
            item.replace(QLatin1String("@"), existing);
        }
        return list;
    };
    const CommandLineCase& c = GetParam();
    const QStringList arguments = expand(c.arguments);

    FakeDialogs dialogs;
    TForm1 form(ReadCommandLine(arguments), dialogs);

    EXPECT_EQ(dialogs.messages, expand(c.messages));
    EXPECT_TRUE(dialogs.errors.isEmpty());
    EXPECT_EQ(text(form, "LbInfoIDHttp"), QLatin1String(c.marker));
    if (c.shownArguments) {
        EXPECT_EQ(text(form, "LbParam1"), arguments[0]);
        EXPECT_EQ(text(form, "LbParam3"), arguments[1]);
        EXPECT_EQ(text(form, "LbParam4"), arguments[2]);
    } else {
        EXPECT_EQ(text(form, "LbParam1"),
                  QLatin1String("https://sync.example.com/api/synchro?site=demo"));
        EXPECT_EQ(text(form, "LbParam4"), QLatin1String("vehicules.txt"));
    }
    EXPECT_EQ(text(form, "LbParam2"), QLatin1String("FileToAttach[0]"));
    EXPECT_EQ(form.iiCpt, 0);
    EXPECT_EQ(form.exitCode(), c.exitCode);
}

const QString kUrl = QStringLiteral("http://127.0.0.1:9/sync?x=1");

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        CommandLineCase{"NoArguments", {}, {kUsage}, false, "...", 2},
        CommandLineCase{"TwoArguments", {kUrl, "msg"}, {kUsage}, false, "...", 2},
        CommandLineCase{"NoFileCapitals", {kUrl, "msg", "NOFILE"}, {}, true, "ok", 1},
        CommandLineCase{"NoFileSmall", {kUrl, "msg", "nofile"}, {}, true, "ok", 1},
        CommandLineCase{"NoFileMixed", {kUrl, "msg", "NoFiLe"}, {}, true, "ok", 1},
        CommandLineCase{"ExistingFile", {kUrl, "msg", "@"}, {}, true, "ok", 1},
        CommandLineCase{"ExistingFileAndNoFile", {kUrl, "msg", "@", "nofile"}, {}, true, "ok", 1},
        CommandLineCase{"MissingThird",
                        {kUrl, "msg", "absent.txt"},
                        {"le fichier absent.txt n'existe pas "},
                        true,
                        "...",
                        2},
        CommandLineCase{"MissingFourth",
                        {kUrl, "msg", "NOFILE", "gone.txt"},
                        {"le fichier gone.txt n'existe pas "},
                        true,
                        "...",
                        2},
        CommandLineCase{"OnlyFirstMissingReported",
                        {kUrl, "msg", "a.txt", "b.txt"},
                        {"le fichier a.txt n'existe pas "},
                        true,
                        "...",
                        2},
        CommandLineCase{
            "EmptyThird", {kUrl, "msg", ""}, {"le fichier  n'existe pas "}, true, "...", 2},
        // A near miss of the keyword gets a hint after the message, which stays as it is; a name
        // with a path's characters in it is a file's.
        CommandLineCase{"KeywordLookalike",
                        {kUrl, "msg", "NOFILE "},
                        {QString::fromUtf8("le fichier NOFILE  n'existe pas (pour n'envoyer aucun "
                                           "fichier, écrivez NOFILE)")},
                        true,
                        "...",
                        2},
        CommandLineCase{"KeywordMistyped",
                        {kUrl, "msg", "NOFLE"},
                        {QString::fromUtf8("le fichier NOFLE n'existe pas (pour n'envoyer aucun "
                                           "fichier, écrivez NOFILE)")},
                        true,
                        "...",
                        2},
        CommandLineCase{"KeywordSpelledApart",
                        {kUrl, "msg", "no_file"},
                        {QString::fromUtf8("le fichier no_file n'existe pas (pour n'envoyer aucun "
                                           "fichier, écrivez NOFILE)")},
                        true,
                        "...",
                        2},
        CommandLineCase{"FileNamedLikeTheKeyword",
                        {kUrl, "msg", "NOFILE.txt"},
                        {"le fichier NOFILE.txt n'existe pas "},
                        true,
                        "...",
                        2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InTempDir, UserInfoInUrlIsMaskedOnScreenButKeptForTransfers) {
    FakeDialogs dialogs;
    for (const QString& url : {QStringLiteral("https://user:s3cret@127.0.0.1:8443/sync"),
                               QStringLiteral("https://S3CRETTOKEN@127.0.0.1:8443/sync")}) {
        TForm1 form(ReadCommandLine({url, "msg", "NOFILE"}), dialogs);
        EXPECT_EQ(text(form, "LbParam1"), QLatin1String("https://****@127.0.0.1:8443/sync"));
        EXPECT_EQ(form.runUrl(), url);
    }
}

// Where no display can be opened, or none answers in time, the program picks the headless
// platform itself and says why; where one of two displays answers, the toolkit is sent there. A
// platform the user chose, or a display that answers, is left alone.
TEST(HeadlessStart, ChoosesHeadlessOnlyWhereNoDisplayCanBeOpened) {
    constexpr ProbeAnswer yes = ProbeAnswer::Yes;
    constexpr ProbeAnswer no = ProbeAnswer::No;
    constexpr ProbeAnswer silent = ProbeAnswer::NoAnswerInTime;
    constexpr ProbeAnswer stopped = ProbeAnswer::Stopped;
    const struct {
        const char* name;
        DisplaySurroundings surroundings;
        const char* platform;
        const char* notice;  // what the notice says; nullptr: none
    } cases[] = {
        {"Linux without any display",
         {"", "", "", false, true},
         "offscreen",
         "No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running headless"},
        {"Linux with X11", {"", ":0", "", false, true, yes}, "", nullptr},
        {"Linux, a DISPLAY naming no server",
         {"", ":77", "", false, true, no},
         "offscreen",
         "The display DISPLAY=:77 cannot be opened: running headless"},
        {"Linux, a DISPLAY that never answers",
         {"", ":77", "", false, true, silent},
         "offscreen",
         "The display DISPLAY=:77 (no answer within 2 s) cannot be opened: running headless"},
        {"Linux, a stale WAYLAND_DISPLAY alone",
         {"", "", "wayland-9", false, true, yes, no},
         "offscreen",
         "The display WAYLAND_DISPLAY=wayland-9 cannot be opened: running headless"},
        {"Linux, neither answers",
         {"", ":77", "/run/w", false, true, no, silent},
         "offscreen",
         "The displays DISPLAY=:77 and WAYLAND_DISPLAY=/run/w (no answer within 2 s) cannot be "
         "opened: running headless"},
        {"Linux, a stop while the servers were asked",
         {"", ":77", "", false, true, stopped},
         "offscreen",
         nullptr},
        {"Linux, Wayland beside a stale DISPLAY",
         {"", ":77", "wayland-0", false, true, no, yes},
         "wayland;offscreen",
         nullptr},
        {"Linux with Wayland",
         {"", "", "wayland-0", false, true, yes, yes},
         "wayland;offscreen",
         nullptr},
        {"Linux, X11 beside a stale WAYLAND_DISPLAY",
         {"", ":0", "wayland-9", false, true, yes, silent},
         "xcb",
         nullptr},
        {"Linux, X11 and Wayland", {"", ":0", "wayland-0", false, true, yes, yes}, "", nullptr},
        {"Linux, stale DISPLAY, platform chosen", {"xcb", ":77", "", false, true, no}, "", nullptr},
        {"Linux, platform chosen", {"xcb", "", "", false, true}, "", nullptr},
        {"Linux, minimal chosen", {"minimal", "", "", false, true}, "", nullptr},
        {"Windows desktop", {"", "", "", true, true}, "", nullptr},
        {"Windows task, nobody logged on",
         {"", "", "", true, false},
         "offscreen",
         "No interactive desktop (a window station nobody sees): running headless"},
        {"Windows task, platform chosen", {"windows", "", "", true, false}, "", nullptr},
        {"Windows ignores DISPLAY", {"", ":0", "", true, false, no}, "offscreen", "No interactive"},
    };
    for (const auto& c : cases) {
        const HeadlessChoice choice = ChooseHeadless(c.surroundings);
        EXPECT_EQ(choice.platform, QLatin1String(c.platform)) << c.name;
        if (c.notice == nullptr) {
            EXPECT_TRUE(choice.notice.isEmpty()) << c.name << ": " << choice.notice.toStdString();
        } else {
            EXPECT_TRUE(choice.notice.startsWith(QLatin1String(c.notice)))
                << c.name << ": " << choice.notice.toStdString();
        }
        // Sent to Wayland, the run says so if this Qt cannot go there.
        EXPECT_EQ(choice.fallbackNotice.isEmpty(), !choice.platform.startsWith(u"wayland"))
            << c.name;
    }
}

// The form as laid out for 96 DPI, control by control.
TEST(MainWindow, ControlsHaveTheirDesignProperties) {
    FakeDialogs dialogs;
    TForm1 form(ReadCommandLine({}), dialogs);
    EXPECT_EQ(form.windowTitle(), QLatin1String("Form1"));
    EXPECT_EQ(form.size(), QSize(916, 569));

    const struct {
        const char* name;
        const char* className;
        QRect geometry;
        const char* text;
    } controls[] = {
        {"bUpload", "QPushButton", {144, 152, 75, 25}, "Upload"},
        {"pb", "QProgressBar", {45, 125, 404, 20}, nullptr},
        {"lb0", "QLabel", {45, 106, 16, 15}, "0%"},
        {"lb100", "QLabel", {422, 105, 28, 15}, "100%"},
        {"lbProgressCap", "QLabel", {152, 106, 86, 15}, "Uploaded so far:"},
        {"lbProgress", "QLabel", {243, 106, 1, 1}, ""},
        {"LbParam2", "QLabel", {45, 24, 81, 15}, "FileToAttach[0]"},
        {"LbInfoIDHttp", "QLabel", {46, 193, 9, 15}, "..."},
        {"Label1", "QLabel", {47, 176, 1, 1}, ""},
        {"Edit1", "QLineEdit", {48, 218, 412, 23}, "Edit1"},
        {"Memo1", "TextView", {496, 72, 392, 472}, "Memo1"},
        {"bUploadJSON", "QPushButton", {232, 152, 104, 25}, "Upload JSON"},
    };
    for (const auto& c : controls) {
        const QWidget* w = form.findChild<QWidget*>(QLatin1String(c.name));
        ASSERT_NE(w, nullptr) << c.name;
        EXPECT_STREQ(w->metaObject()->className(), c.className) << c.name;
        if (qobject_cast<const QLabel*>(w) == nullptr) {
            EXPECT_EQ(w->geometry(), c.geometry) << c.name;
        } else if (static_cast<const QLabel*>(w)->alignment() & Qt::AlignRight) {
            // Labels size themselves to their text from their design anchor.
            EXPECT_EQ(w->geometry().topRight(), c.geometry.topRight()) << c.name;
        } else if (QLatin1String(c.name) == QLatin1String("lbProgress")) {
            // Pushed right only as far as a wide platform font needs to clear its caption.
            const QWidget* caption = form.findChild<QWidget*>(QStringLiteral("lbProgressCap"));
            EXPECT_EQ(w->y(), c.geometry.y());
            EXPECT_GE(w->x(), c.geometry.x());
            EXPECT_GT(w->x(), caption->geometry().right());
        } else {
            EXPECT_EQ(w->geometry().topLeft(), c.geometry.topLeft()) << c.name;
        }
        if (c.text == nullptr) {
            continue;
        }
        QString shown;
        if (auto* label = qobject_cast<const QLabel*>(w)) {
            shown = label->text();
        } else if (auto* button = qobject_cast<const QPushButton*>(w)) {
            shown = button->text();
        } else if (auto* edit = qobject_cast<const QLineEdit*>(w)) {
            shown = edit->text();
        } else if (auto* view = qobject_cast<const TextView*>(w)) {
            shown = view->toPlainText();
        }
        EXPECT_EQ(shown, QLatin1String(c.text)) << c.name;
    }

    const auto* pb = form.findChild<QProgressBar*>(QStringLiteral("pb"));
    EXPECT_EQ(pb->minimum(), 0);
    EXPECT_EQ(pb->maximum(), 100);
    EXPECT_EQ(pb->value(), 0);
    EXPECT_TRUE(pb->isTextVisible());
    EXPECT_TRUE(form.findChild<QLabel*>(QStringLiteral("lb100"))->alignment() & Qt::AlignRight);
    const auto* marker = form.findChild<QLabel*>(QStringLiteral("LbInfoIDHttp"));
    EXPECT_EQ(marker->font().family(), QLatin1String("Segoe UI"));
    EXPECT_EQ(marker->font().pointSize(), 9);

    const auto* timer = form.findChild<QTimer*>(QStringLiteral("Timer1"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 1000);
    EXPECT_TRUE(timer->isActive());

    // Tab order: Upload, bar, Edit1, Memo1, Upload JSON (labels sit in the chain too).
    const QStringList ordered = {"bUpload", "pb", "Edit1", "Memo1", "bUploadJSON"};
    QStringList order;
    QWidget* first = form.findChild<QWidget*>(QStringLiteral("bUpload"));
    QWidget* w = first;
    do {
        if (ordered.contains(w->objectName())) {
            order << w->objectName();
        }
        w = w->nextInFocusChain();
    } while (w != first);
    EXPECT_EQ(order, ordered);

    EXPECT_EQ(form.FTotSize, 0);
    EXPECT_EQ(form.iiCptMax, 0);
    EXPECT_TRUE(form.ErrMsg.isEmpty());
}

TEST(MainWindow, LabelsSizeThemselvesToTheirText) {
    FakeDialogs dialogs;
    TForm1 form(
        ReadCommandLine(
            {kUrl + QStringLiteral("/a/much/longer/path/than/the/design/width/of/the/label/allows"),
             "msg", "NOFILE"}),
        dialogs);
    const auto* marker = form.findChild<QLabel*>(QStringLiteral("LbInfoIDHttp"));
    EXPECT_EQ(marker->size(), marker->sizeHint());
    const auto* url = form.findChild<QLabel*>(QStringLiteral("LbParam1"));
    EXPECT_GT(url->width(), 431);
}

// Placed in the middle of the screen; on a screen smaller than the window (916 pixels on 800,
// the offscreen screen here, as 1374 on 1280 at 150 %), its top-left corner stays on the screen,
// where the title bar and the first controls are.
TEST(MainWindow, IsPlacedWithItsTopLeftCornerOnTheScreen) {
    FakeDialogs dialogs;
    TForm1 form(ReadCommandLine({}), dialogs);
    form.show();
    const QRect available = form.screen()->availableGeometry();
    const QRect frame = form.frameGeometry();
    EXPECT_TRUE(available.contains(frame.topLeft())) << frame.x() << "," << frame.y();
    if (frame.width() <= available.width()) {
        EXPECT_LE(std::abs(frame.center().x() - available.center().x()), 1);
    }
}

}  // namespace
