// The run's outcome as it is reported beside the logs (standard error, the event log, the
// journal): its kind always agrees with the exit code, its words are the logs' own for a failure
// and, for an answer, what it means for the data and its first line; no password shows.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "CommandLine.h"
#include "RecordingServer.h"
#include "StopRequest.h"
#include "SystemLogReport.h"
#include "TForm1.h"
#include "WindowTestSupport.h"

namespace {

using tavrel::test::RecordingServer;
using tavrel::test::ScriptedResponse;
using Kind = RunOutcome::Kind;

constexpr int kTickMs = 5;
const char* const kSecret = "S3cr3tPW";
const char* const kUsage =
    "Erreur dans les paramètres - utilisation : ProjectTavrel urlforsynchro messageinfo "
    "filetosend";

// Turns the event loop with a fast timer until the window closes by itself.
void RunUntilClosed(TForm1& form) {
    form.findChild<QTimer*>(QStringLiteral("Timer1"))->setInterval(kTickMs);
    form.show();
    QElapsedTimer clock;
    clock.start();
    while (form.isVisible() && clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
}

void TicksThenStop(TForm1& form, int ticks) {
    for (int tick = 0; tick < ticks; ++tick) {
        form.Timer1Timer();
    }
    tavrel::RequestStop("a log-off or shutdown");
    form.onStopRequested();
    tavrel::seams::ClearStopRequest();
}

struct OutcomeCase {
    const char* name;
    QStringList arguments;  // "@url": the server's URL with a password; "@file": a data file
    ScriptedResponse answer;
    std::function<void(TForm1&)> run;  // how the run goes; by default, on its own to the end
    Kind kind;
    int exitCode;
    std::string text;          // the outcome's words
    bool textIsStart = false;  // ... or how they start (a system's error text follows)
    bool shown = true;         // the message and the masked URL are given
};

class Outcome : public InTempDir {};

TEST_F(Outcome, EveryWayARunEndsIsReportedAsTheExitCodeAndTheLogsTellIt) {
    // Its 200th character is two bytes long.
    std::string longAnswer = "a";
    for (int i = 0; i < 2500; ++i) {
        longAnswer += "é";
    }
    const auto closeBeforeTheTransfer = [](TForm1& form) {
        form.show();
        form.close();
    };
    const auto failedUploadJsonEndsTheProgram = [this](TForm1& form) {
        form.setUploadJsonTargetForTesting(QStringLiteral("http://127.0.0.1:1/x"),
                                           path(QStringLiteral("missing.txt")));
        form.show();
        form.findChild<QPushButton*>(QStringLiteral("bUploadJSON"))->click();
    };
    const std::vector<OutcomeCase> cases = {
        {"notification answered",
         {"@url", "Nightly", "NOFILE"},
         {200, {}, "Synchro OK"},
         {},
         Kind::Succeeded,
         0,
         "the server answered 200 OK: \"Synchro OK\""},
        {"notification answered with Erreur: its first line, <br> ending it",
         {"@url", "Nightly", "NOFILE"},
         {200, {}, "Erreur:<br>site 7 inconnu"},
         {},
         Kind::Failed,
         1,
         "the server answered 200 OK with an error (\"Erreur\" in its answer): \"Erreur:\" [...]"},
        {"notification answered with control bytes: escaped",
         {"@url", "Nightly", "NOFILE"},
         {200, {}, "Synchro OK\x1B]0;owned\a<br>\rAll rows\x1B[2J"},
         {},
         Kind::Succeeded,
         0,
         "the server answered 200 OK: \"Synchro OK\\x1B]0;owned\\a\" [...]"},
        {"notification refused by its status",
         {"@url", "Nightly", "NOFILE"},
         {404, {}, "gone"},
         {},
         Kind::Failed,
         1,
         "Something bad happened: Unexpected response status code: 404 (Not Found); the server "
         "said: \"gone\"; the server did not accept the notification (status 404)"},
        {"JSON post accepted",
         {"@url", "Nightly", "@file"},
         {200, {}, "imported 2 rows"},
         {},
         Kind::Succeeded,
         0,
         "Results: OK - 200; the server accepted the data (status 200): do not send it again; "
         "its answer: \"imported 2 rows\""},
        {"JSON post refused by its status",
         {"@url", "Nightly", "@file"},
         {500, {}, "database down"},
         {},
         Kind::Failed,
         1,
         "Results: Internal Server Error - 500; the server did not accept the data (status 500); "
         "its answer: \"database down\""},
        {"a long answer is cut after 200 characters, between two of them",
         {"@url", "Nightly", "NOFILE"},
         {200, {}, longAnswer},
         {},
         Kind::Succeeded,
         0,
         "the server answered 200 OK: \"" + longAnswer.substr(0, 1 + 199 * 2) + "\" [...]"},
        {"closed from outside before its transfer",
         {"@url", "Nightly", "NOFILE"},
         {},
         closeBeforeTheTransfer,
         Kind::Stopped,
         1,
         "Something bad happened: stopped by a close request before the transfer: nothing was "
         "sent"},
        {"stopped before its transfer",
         {"@url", "Nightly", "NOFILE"},
         {},
         [](TForm1& form) { TicksThenStop(form, 2); },
         Kind::Stopped,
         1,
         "Something bad happened: stopped by a log-off or shutdown before the transfer: nothing "
         "was sent"},
        {"stopped after its transfer: the stop's words, which name the outcome that stands",
         {"@url", "Nightly", "NOFILE"},
         {200, {}, "Synchro OK"},
         [](TForm1& form) { TicksThenStop(form, 7); },
         Kind::Stopped,
         1,
         "Something bad happened: stopped by a log-off or shutdown after the transfer had ended; "
         "its outcome stands: the answer \"Synchro OK\""},
        {"ended from the error dialog before its transfer",
         {"@url", "Nightly", "NOFILE"},
         {},
         failedUploadJsonEndsTheProgram,
         Kind::Failed,
         1,
         "Something bad happened: Cannot open file \"",
         true},
        {"a missing data file",
         {"@url", "Nightly", "absent.txt"},
         {},
         {},
         Kind::CommandLineRefused,
         2,
         "le fichier absent.txt n'existe pas ; nothing was sent"},
        {"two arguments",
         {"@url", "Nightly"},
         {},
         {},
         Kind::CommandLineRefused,
         2,
         std::string(kUsage) + "; nothing was sent",
         false,
         false},
        {"no argument: started for the manual commands",
         {},
         {},
         {},
         Kind::NoCommandLine,
         2,
         std::string(kUsage) + "; nothing was sent",
         false,
         false},
    };

    for (const OutcomeCase& c : cases) {
        // Each case is a run of its own: no stop, nor its entry, carries over from the one before.
        tavrel::seams::ClearStopRequest();
        RecordingServer server;
        server.setDefaultResponse(c.answer);
        const QString url =
            QString::fromStdString(server.url("/sync"))
                .replace(QLatin1String("http://"), QStringLiteral("http://bob:%1@").arg(kSecret));
        const QString file = writeFile(QStringLiteral("export.txt"), "{}");
        QStringList arguments = c.arguments;
        arguments.replaceInStrings(QStringLiteral("@url"), url);
        arguments.replaceInStrings(QStringLiteral("@file"), file);
        FakeDialogs dialogs;
        // As a run with nobody to answer: an error ends the program.
        dialogs.errorChoice = UserDialogs::ErrorChoice::EndProgram;

        TForm1 form(ReadCommandLine(arguments), dialogs);
        // The program would end the process here.
        form.setStopEnd([] {});
        if (c.run) {
            c.run(form);
        } else if (c.exitCode != TForm1::kExitCommandLineRefused) {
            RunUntilClosed(form);
        }

        const RunOutcome outcome = form.runOutcome();
        EXPECT_EQ(form.exitCode(), c.exitCode) << c.name;
        EXPECT_EQ(outcome.kind, c.kind) << c.name;
        EXPECT_EQ(c.textIsStart ? outcome.text.substr(0, c.text.size()) : outcome.text, c.text)
            << c.name << ": " << outcome.text;
        EXPECT_EQ(outcome.message, c.shown ? "Nightly" : "") << c.name;
        // No signal ends these runs: the process ends by its exit code.
        EXPECT_EQ(outcome.exitWords, "exit code " + std::to_string(c.exitCode)) << c.name;
        const std::string masked =
            url.toStdString().replace(url.indexOf(QLatin1String("bob")), 12, "****");
        EXPECT_EQ(outcome.maskedUrl, c.shown ? masked : "") << c.name;
        for (const std::string& field : {outcome.text, outcome.message, outcome.maskedUrl}) {
            EXPECT_EQ(field.find(kSecret), std::string::npos) << c.name << ": " << field;
        }
    }
}

// The event's strings as Event Viewer shows them: the program's words and a UTF-8 answer as they
// are; an answer in the server's code page (a French server's Windows-1252) read in the system's
// ANSI code page, not as UTF-8 with a replacement character for each accent.
TEST(EventStrings, AnAnswerThatIsNotUtf8IsReadInTheAnsiCodePage) {
#ifndef _WIN32
    GTEST_SKIP() << "the event log is Windows'; the journal takes the bytes as they are";
#else
    if (GetACP() != 1252) {
        GTEST_SKIP() << "the system's ANSI code page is " << GetACP() << ", not Windows-1252";
    }
    const struct {
        const char* name;
        std::string text;
        std::wstring shown;
    } cases[] = {
        {"UTF-8", "Results: OK - 200\r\nOp\xc3\xa9ration r\xc3\xa9ussie",
         L"Results: OK - 200\r\nOp\u00e9ration r\u00e9ussie"},
        {"Windows-1252", "Results: OK - 200\r\nOp\xe9ration r\xe9ussie \x80 5",
         L"Results: OK - 200\r\nOp\u00e9ration r\u00e9ussie \u20ac 5"},
        {"empty", "", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EventString(c.text), c.shown) << c.name;
    }
    EXPECT_EQ(EventString(std::string(40000, 'a')), std::wstring(31000, L'a'));
#endif
}

}  // namespace
