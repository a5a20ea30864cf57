// The table of outcomes in docs/operations.md, made from the program's own words: each row is a
// run played in-process (the run object, the real transfers, loopback servers) as headless and
// unattended, and its cells are what the results file and the daily log then hold, and what
// standard error, the journal and the event log say, worded by the same functions the program
// calls (the event's sentence from the message table itself). The test fails when the committed
// table differs; TAVREL_WRITE_OUTCOME_TABLE=1 makes it write the table there instead.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "CommandLine.h"
#include "ControlEscape.h"
#include "DataFileOpen.h"
#include "EnvironmentGuard.h"
#include "HeadlessStart.h"
#include "HttpClient.h"
#include "LoopbackPort.h"
#include "RawServer.h"
#include "RecordingServer.h"
#include "Run.h"
#include "StopRequest.h"
#include "SystemLogReport.h"
#include "TestPki.h"
#include "ThreadlessRun.h"
#include "TraceLog.h"
#include "WindowTestSupport.h"

namespace {

#ifndef _WIN32

using namespace tavrel::test;

// Both markers must stand in the guide character for character: the test finds the table by
// searching for them and replaces only what lies between.
const char* const kBegin =
    "<!-- The outcome table: made by tests/ui/OutcomeTableTest.cpp from the program's own "
    "words; rewrite it with TAVREL_WRITE_OUTCOME_TABLE=1 build/tests/ui/OutcomeTableTest "
    "-->";
const char* const kEnd = "<!-- End of the outcome table -->";

// How a row's run goes once started, as the headless window would play it.
enum class Then { RunsOut, StopBeforeTransfer, StopAfterOutcome };

// One line of the table and how to bring it about. The members left out of a row mean an ordinary
// run: nothing prepared, no stop, no extra environment or CA file, and a painting thread that
// starts.
struct Row {
    const char* outcome;  // the first column
    // Called after prepare, when the run is built, so a function here may also create the data
    // file that it names.
    std::function<QStringList(const QString& folder)> arguments;
    std::function<void(const QString& folder)> prepare = {};
    Then then = Then::RunsOut;
    std::vector<std::pair<const char*, std::string>> env = {};
    std::string caFile = {};
    // The system's words for a painting thread it would not start: the run ends before its
    // window, as the program ends it then, with no headless notice said.
    const char* noThread = nullptr;
};

// The message table's sentence for an event, its insertion strings put in as Event Viewer
// does, %n a line break.
std::string EventMessage(unsigned id, const std::vector<std::string>& strings) {
    // The entry is found by its MessageId line; its sentence starts after the next language line,
    // whose 17 characters include the line break, and ends before a line holding a single full
    // stop.
    QFile file(QStringLiteral(TAVREL_SOURCE_DIR "/app/EventMessages.mc"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QString table = QString::fromUtf8(file.readAll());
    const qsizetype at = table.indexOf(QStringLiteral("MessageId=%1\n").arg(id));
    const qsizetype start = table.indexOf(QLatin1String("Language=English\n"), at) + 17;
    QString sentence = table.mid(start, table.indexOf(QLatin1String("\n.\n"), start) - start);
    // The highest number goes first, because replacing %1 before %10 would turn %10 into the first
    // string followed by a 0.
    for (std::size_t i = strings.size(); i > 0; --i) {
        sentence.replace(QStringLiteral("%%1").arg(i), QString::fromStdString(strings[i - 1]));
    }
    return sentence.replace(QLatin1String("%n"), QLatin1String("\n")).toStdString();
}

// The event log's type for an outcome. Notice and Info have no type of their own here, so both
// fall to Information.
std::string TypeOf(RunOutcome::Kind kind) {
    switch (OutcomePriority(kind)) {
        case tavrel::LinePriority::Error:
            return "Error";
        case tavrel::LinePriority::Warning:
            return "Warning";
        default:
            return "Information";
    }
}

// The journal's short name for a priority. Info leaves the switch for the last return, which also
// gives the function a value on every path.
const char* JournalName(tavrel::LinePriority priority) {
    switch (priority) {
        case tavrel::LinePriority::Error:
            return "err";
        case tavrel::LinePriority::Warning:
            return "warning";
        case tavrel::LinePriority::Notice:
            return "notice";
        case tavrel::LinePriority::Info:
            break;
    }
    return "info";
}

// A text in a cell: code, each line of it on its own, no table bar left bare.
std::string Cell(const std::string& text) {
    // An empty text gets words of its own, so that a file that is there but empty differs from the
    // "(none)" of a file that could not be opened.
    if (text.empty()) {
        return "(empty)";
    }
    QString lines = QString::fromStdString(text);
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Line breaks at the end are dropped, or the cell would end in empty lines: "a\r\nb\n" becomes
    // two code lines, a and b.
    while (lines.endsWith(u'\n')) {
        lines.chop(1);
    }
    QStringList out;
    for (QString line : lines.split(u'\n')) {
        // A bare bar would end the table cell early. A line that holds a backtick is fenced with
        // two of them and a space, since a single one would close the code too soon.
        line.replace(u'|', QLatin1String("\\|"));
        out << (line.isEmpty() ? QString()
                               : (line.contains(u'`') ? "`` " + line + " ``" : "`" + line + "`"));
    }
    return out.join(QLatin1String("<br>")).toStdString();
}

// Plays a row as a real run in this process and turns what it leaves behind into table cells. A
// test first names its servers' ports with show(), then calls play() for a row; play() sets up the
// surroundings, runs the row with played() or threadless(), reads the files and the outcome, and
// passes the cells through normalised().
class OutcomeTable : public ::testing::Test {
  protected:
    // The run of one row, in a folder of its own; its cells, the places' words normalised so
    // that the table reads the same on every machine (ports, folders, dates).
    std::vector<std::string> play(const Row& row, const QString& folder) {
        EnvironmentGuard env;
        // A proxy set on the machine would take the loopback requests elsewhere and change the
        // words. These are removed before the row's own variables are set, so that a row can still
        // name its proxy.
        for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            env.unset(name);
        }
        for (const auto& [name, value] : row.env) {
            env.set(name, value);
        }
        tavrel::seams::SetTrustedCaFile(row.caFile);
        // Relative names, such as absent.txt in one of the rows, are then looked up in the row's
        // own folder and not in one shared by all rows.
        QDir::setCurrent(folder);
        if (row.prepare) {
            row.prepare(folder);
        }
        const RunOutcome outcome =
            row.noThread != nullptr ? threadless(row, folder) : played(row, folder);
        // These settings are made outside the run object, so they are taken back here; otherwise a
        // stop raised in one row would still stand when the next one starts.
        tavrel::seams::ClearStopRequest();
        tavrel::seams::SetTrustedCaFile({});
        tavrel::seams::SetBeforeChangeCheck({});
        // The headless notice is what a run holds back until its end when standard error is read
        // later. A run without its painting thread said none, so it holds nothing.
        const std::vector<std::string> held = row.noThread != nullptr
                                                  ? std::vector<std::string>()
                                                  : std::vector<std::string>{notice_};

        // The cells are pushed in the order of the header's nine columns; a cell added or moved
        // here needs the same change in the header.
        std::vector<std::string> cells = {row.outcome};
        // "exit code 1" as 1, "ended by SIGTERM" as by SIGTERM.
        cells.push_back(outcome.exitWords.starts_with("exit code ") ? outcome.exitWords.substr(10)
                                                                    : outcome.exitWords.substr(6));
        cells.push_back(results(folder));
        cells.push_back(daily(folder));
        const std::string line = OutcomeLine(outcome);
        cells.push_back(Cell(line));
        // Lists what standard error carries for one kind of reader. The texts themselves have
        // their own column, so only "the notice" or "the line" is named, in order, with the
        // priority added for the journal.
        const auto said = [&](tavrel::StandardErrorReader reader, bool journal) {
            // Where standard error is read as the run goes, the notice came at its start.
            std::vector<ErrorLine> lines;
            if (reader != tavrel::StandardErrorReader::Later && !held.empty()) {
                lines.push_back({tavrel::LinePriority::Notice, notice_});
            }
            for (const ErrorLine& l : OutcomeLines(outcome, reader, held)) {
                lines.push_back(l);
            }
            if (lines.empty()) {
                return std::string("nothing");
            }
            std::string text;
            for (const ErrorLine& l : lines) {
                const std::string what = l.text == notice_ ? "the notice" : "the line";
                text += (text.empty() ? "" : ", then ") + what +
                        (journal ? std::string(" (") + JournalName(l.priority) + ")" : "");
            }
            return text;
        };
        cells.push_back(said(tavrel::StandardErrorReader::Later, false));
        cells.push_back(said(tavrel::StandardErrorReader::Terminal, false));
        cells.push_back(said(tavrel::StandardErrorReader::Journal, true));
        cells.push_back(TypeOf(outcome.kind) + ", " + std::to_string(EventId(outcome.kind)) + ": " +
                        Cell(EventMessage(EventId(outcome.kind), EventStrings(outcome))));
        for (std::string& cell : cells) {
            cell = normalised(cell, folder);
        }
        return cells;
    }

    // Follows a start that fails before any window or transfer. The run is marked as started only
    // when the command line was accepted, and the exit code filled in by the call is not used, as
    // the table takes the outcome's exit words.
    RunOutcome threadless(const Row& row, const QString& folder) {
        const StartUpParameters parameters = ReadCommandLine(row.arguments(folder));
        if (parameters.refusal.isEmpty()) {
            tavrel::MarkRunStarted();
        }
        int exitCode = 0;
        return ThreadlessRunOutcome(parameters, row.noThread, exitCode);
    }

    // Drives the run by hand, tick by tick, with no event loop or timer. The transfers are
    // declared before the run that uses them, so they are destroyed after it.
    RunOutcome played(const Row& row, const QString& folder) {
        NetworkTransfers network;
        ::Run run(ReadCommandLine(row.arguments(folder)), network);
        // A stop must not end the test's own process, so the step that would do so is replaced by
        // one that does nothing.
        run.setStopEnd([] {});
        run.start();
        // The limit of 15 keeps a run that never reports its end from hanging the test.
        for (int tick = 1; tick <= 15 && !run.over(); ++tick) {
            // The stop takes the place of the tick: at 3, two ticks have been played and the
            // transfer is still to come; at 8, seven have, and the outcome is logged.
            if ((row.then == Then::StopBeforeTransfer && tick == 3) ||
                (row.then == Then::StopAfterOutcome && tick == 8)) {
                // The signal records the stop; the run is then told directly, since no event loop
                // is turning to pass it on.
                std::raise(SIGTERM);
                run.stopRequested();
                break;
            }
            try {
                run.tick();
            } catch (const std::exception& error) {
                // Headless, the error dialog ends the program.
                const QString message =
                    QString::fromStdString(tavrel::EscapeControls(error.what()));
                // The answer is given only when errorEscaped returns true. The loop then goes on
                // until the run reports that it is over or the ticks run out.
                if (run.errorEscaped(message)) {
                    run.errorAnswered(true, message);
                }
            }
        }
        return run.outcome();
    }

    std::string results(const QString& folder) {
        QFile file(folder + QStringLiteral("/TavrelResults.log"));
        return file.open(QIODevice::ReadOnly) ? Cell(file.readAll().toStdString()) : "(none)";
    }

    std::string daily(const QString& folder) {
        // Only plain files are listed, so the row that puts a folder in the place of the daily log
        // gets "(none)" instead of an attempt to read the folder.
        const QStringList logs = QDir(folder).entryList({QStringLiteral("Log*.log")}, QDir::Files);
        if (logs.isEmpty()) {
            return "(none)";
        }
        QFile file(folder + u'/' + logs.front());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        // The entries' bodies, oldest first; their stamps and titles are the same in every row.
        static const QRegularExpression entry(
            QStringLiteral("[^\\r\\n]* -{26}\\r\\n[^\\r\\n]*\\r\\n-{61}\\r\\n(.*?)\\r\\n\\r\\n"),
            QRegularExpression::DotMatchesEverythingOption);
        std::vector<std::string> bodies;
        for (const auto& match : entry.globalMatch(QString::fromUtf8(file.readAll()))) {
            bodies.push_back(Cell(match.captured(1).toStdString()));
        }
        std::string text;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            // Numbers are added only when there are several entries, so a single body stands
            // alone.
            text += (bodies.size() > 1 ? std::to_string(i + 1) + ". " : std::string()) + bodies[i] +
                    (i + 1 < bodies.size() ? "<br>" : "");
        }
        return text;
    }

    std::string normalised(const std::string& cell, const QString& folder) {
        QString text = QString::fromStdString(cell);
        // The folder goes first, so that digits in its path cannot be taken for a port by the loop
        // below.
        text.replace(folder, QLatin1String("/srv/export"));
        for (const auto& [port, shown] : ports_) {
            // The word boundaries keep a port from matching inside a longer number: 4000 is left
            // alone in 40001.
            text.replace(QRegularExpression(QStringLiteral("\\b%1\\b").arg(port)), shown);
        }
        text.replace(
            QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC")),
            QStringLiteral("2026-12-28 02:00:00 UTC"));
        text.replace(QRegularExpression(QStringLiteral("after \\d+ ms")),
                     QStringLiteral("after 0 ms"));
        // Only the major version is kept, so that a library update does not change the table:
        // OpenSSL/3.0.2 reads OpenSSL/3.
        text.replace(QRegularExpression(QStringLiteral("OpenSSL/[0-9.]+")),
                     QStringLiteral("OpenSSL/3"));
        text.replace(QRegularExpression(QStringLiteral("Log\\d{8}\\.log")),
                     QStringLiteral("LogYYYYMMDD.log"));
        return text.toStdString();
    }

    // Sets the fixed number the table prints for a port the system chose. A server whose port is
    // not given here would make the table differ from run to run.
    void show(int port, const char* as) { ports_[port] = QString::fromLatin1(as); }

    std::string notice_ = ChooseHeadless({}).notice.toStdString();
    std::map<int, QString> ports_;
};

// Plays all the rows, builds the table and compares it with the one in the guide, or writes it
// there. Stops must be taken over before the first row, because a SIGTERM raised with its default
// action would kill the test process.
TEST_F(OutcomeTable, TheOperationsGuideShowsWhatEachPlaceSays) {
    // Stops are taken as a run takes them, so that one ends the run's words as a signal does.
    tavrel::TakeStopsAsOutcomes();
    RecordingServer server;
    server.setResponse("/ok", {200, {}, "OK: 12 rows imported"});
    server.setResponse("/erreur", {200, {}, "Erreur: site 7 inconnu<br>voir la console"});
    server.setResponse("/s503", {503, {{"Retry-After", "120"}}, "maintenance until 03:30"});
    server.setResponse("/import", {200, {}, "{\"imported\": 2}"});
    server.setResponse("/import503", {503, {{"Retry-After", "120"}}, "maintenance until 03:30"});
    RecordingServer holding;
    // The stop comes while this server keeps its answer: the request has gone whole.
    holding.setHandler([](const RecordedRequest&) {
        // Raised from the server's handler, so the stop arrives with the request already received.
        // The two seconds of sleep hold the answer back while the run deals with the stop.
        std::raise(SIGTERM);
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return ScriptedResponse{200, {}, "too late"};
    });
    // The header promises 100 bytes and only 5 follow, so the client has a status of 200 but an
    // incomplete body.
    RawServer cut("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nImpor");
    RawServer refusingProxy(RawServer::reply("HTTP/1.1 407 Proxy Authentication Required"));
    ClosedLoopbackPort closed;
    TestPki pki;
    // The certificate names the address that is used, and its row hands the run the CA file, which
    // leaves the date as the reason to refuse it.
    const TlsIdentity expired =
        pki.issueServerCertificate("IP:127.0.0.1", TestPki::Validity::Expired);
    RecordingServer expiredServer(expired);
    show(server.port(), "8080");
    show(holding.port(), "8082");
    show(cut.port(), "8081");
    show(expiredServer.port(), "8443");
    show(refusingProxy.port(), "3128");
    show(closed.port(), "9");

    // Puts a user name and a password in the address, so that the table shows how the program
    // writes a URL that carries them.
    const auto url = [](const std::string& u) {
        return QString::fromStdString(u).replace(QLatin1String("://"), QLatin1String("://bob:pw@"));
    };
    const auto notify = [&](const char* path) {
        // The path is captured by value because the returned function outlives this call; a
        // reference to the parameter would dangle. The servers may be captured by reference, as
        // they live until the test ends.
        return [&, path](const QString&) -> QStringList {
            return {url(server.url(path)), "Nightly", "NOFILE"};
        };
    };
    const auto post = [&](const std::string& target) {
        return [&, target](const QString& folder) -> QStringList {
            QFile file(folder + QStringLiteral("/data.txt"));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            // The JSON spans several lines, so there is something for the program's one-line copy
            // to join.
            file.write("{\r\n  \"rows\": [1, 2]\r\n}\r\n");
            return {url(target), "Nightly", file.fileName()};
        };
    };
    const auto mkdir = [](const QString& name) {
        // A folder that already has the name of a file makes opening that file for writing fail,
        // which works even for a user whom file permissions do not hold back.
        return [name](const QString& folder) { QDir(folder).mkdir(name); };
    };
    const std::string down = "http://127.0.0.1:" + std::to_string(closed.port()) + "/import";
    const std::vector<Row> rows = {
        {"A notification answered", notify("/ok")},
        {"A JSON post answered 200", post(server.url("/import"))},
        {"A notification answered with `Erreur`", notify("/erreur")},
        {"A notification refused by its status (503, `Retry-After: 120`)", notify("/s503")},
        {"A JSON post answered with another status (503)", post(server.url("/import503"))},
        {"The server down (a refused connection)", post(down)},
        {"A URL without its scheme",
         [&](const QString&) -> QStringList {
             // Built without the url helper, which works on the "://" that this address lacks.
             return {QStringLiteral("127.0.0.1:%1/sync").arg(server.port()), "Nightly", "NOFILE"};
         }},
        {"https to a port that speaks plain HTTP",
         post("https://127.0.0.1:" + std::to_string(server.port()) + "/import")},
        {"A certificate that has expired",
         post(expiredServer.url("/import")),
         {},
         Then::RunsOut,
         {},
         pki.caFile().string()},
        {"A proxy that cannot be reached",
         notify("/ok"),
         {},
         Then::RunsOut,
         {{"http_proxy", "http://127.0.0.1:" + std::to_string(closed.port())}}},
        {"A proxy that asks for credentials (407)",
         post(server.url("/import")),
         {},
         Then::RunsOut,
         {{"http_proxy", refusingProxy.url("")}}},
        {"The data file is a folder",
         [&](const QString& folder) -> QStringList {
             QDir(folder).mkdir(QStringLiteral("export"));
             return {url(server.url("/import")), "Nightly", folder + QStringLiteral("/export")};
         }},
        {"The data file changed while it was read", post(server.url("/import")),
         [](const QString& folder) {
             // Another program appends to it as the read ends.
             tavrel::seams::SetBeforeChangeCheck([folder] {
                 // The folder is captured by value, since this runs during the transfer, after
                 // prepare has returned.
                 QFile file(folder + QStringLiteral("/data.txt"));
                 if (file.open(QIODevice::Append)) {
                     file.write("{\"rows\": [3]}\r\n");
                 }
             });
         }},
        {"No thread can be started (a limit on the user's processes)",
         post(server.url("/import")),
         {},
         Then::RunsOut,
         {},
         {},
         "Resource temporarily unavailable"},
        {"The one-line copy cannot be written", post(server.url("/import")),
         mkdir(QStringLiteral("data.json"))},
        {"The daily log cannot be written after the server took the data",
         post(server.url("/import")),
         mkdir(QStringLiteral("Log%1.log").arg(QDate::currentDate().toString(u"yyyyMMdd")))},
        {"The answer cut short after a 200", post(cut.url("/import"))},
        {"Stopped (SIGTERM) before the transfer", notify("/ok"), {}, Then::StopBeforeTransfer},
        {"Stopped (SIGTERM) while the server keeps its answer", post(holding.url("/import"))},
        {"Stopped (SIGTERM) once the outcome is logged", notify("/ok"), {}, Then::StopAfterOutcome},
        {"The data file does not exist",
         [&](const QString&) -> QStringList {
             return {url(server.url("/import")), "Nightly", "absent.txt"};
         }},
        {"`NOFLE` for `NOFILE`",
         [&](const QString&) -> QStringList {
             return {url(server.url("/ok")), "Nightly", "NOFLE"};
         }},
        {"A URL whose bytes are not UTF-8 (typed in a Latin-1 terminal)",
         [&](const QString&) -> QStringList {
             // The byte 0xE9 as the command line carries a byte that is no part of UTF-8.
             return {url(server.url("/caf")) + QChar(0xDCE9), "Nightly", "NOFILE"};
         }},
        {"Started without arguments (the Start-menu shortcut)",
         [](const QString&) { return QStringList(); }},
    };

    std::string table =
        "| Outcome | Exit code | Results file | Daily log (the entries' bodies) | The outcome's "
        "line | Standard error under cron (a pipe, a file) | Standard error on a terminal | The "
        "journal (priority) | The event log (type, ID: text) |\n"
        "|---|---|---|---|---|---|---|---|---|\n";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // Each row moves the process into its own folder; the old one is restored after the loop,
    // before the temporary folder is removed at the end of the test.
    const QString before = QDir::currentPath();
    int n = 0;
    for (const Row& row : rows) {
        const QString folder = work.filePath(QString::number(++n));
        ASSERT_TRUE(QDir().mkpath(folder));
        std::string cells;
        for (const std::string& cell : play(row, folder)) {
            cells += "| " + cell + " ";
        }
        table += cells + "|\n";
    }
    QDir::setCurrent(before);

    QFile guide(QStringLiteral(TAVREL_SOURCE_DIR "/docs/operations.md"));
    ASSERT_TRUE(guide.open(QIODevice::ReadOnly));
    std::string text = guide.readAll().toStdString();
    guide.close();
    const std::size_t begin = text.find(kBegin);
    const std::size_t end = text.find(kEnd);
    ASSERT_NE(begin, std::string::npos) << "docs/operations.md has no line " << kBegin;
    ASSERT_NE(end, std::string::npos) << "docs/operations.md has no line " << kEnd;
    // The added 1 skips the line break after the opening marker, so the compared text starts at
    // the header row and ends with the last row's line break.
    const std::size_t from = begin + std::string(kBegin).size() + 1;
    const std::string committed = text.substr(from, end - from);
    // Any value that is not empty selects writing. The text outside the markers is kept, and the
    // test returns without comparing, so a later run without the variable does the check.
    if (!qEnvironmentVariableIsEmpty("TAVREL_WRITE_OUTCOME_TABLE")) {
        text.replace(from, end - from, table);
        ASSERT_TRUE(guide.open(QIODevice::WriteOnly | QIODevice::Truncate));
        guide.write(QByteArray::fromStdString(text));
        return;
    }
    EXPECT_EQ(committed, table) << "The outcome table in docs/operations.md is not what the "
                                   "program says; rewrite it with TAVREL_WRITE_OUTCOME_TABLE=1 "
                                   "build/tests/ui/OutcomeTableTest";
}

#else

// Keeps the test's name on Windows, where it is reported as skipped instead of being absent.
TEST(OutcomeTable, TheOperationsGuideShowsWhatEachPlaceSays) {
    GTEST_SKIP() << "the table shows Linux's words (OpenSSL's, the journal's); Windows builds "
                    "them with the same functions";
}

#endif

}  // namespace
