// The run's state table as a table of cases: a script of events in (ticks, clicks, closes, stops,
// errors, each possibly nested in an Upload's progress report), and out the transfers made, the
// one entry in the logs, the exit code, the outcome, the boxes asked for and the ends. The
// transfers are stand-ins that make no request: they say how far they got.
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "InTempDir.h"
#include "Run.h"
#include "StopRequest.h"

namespace {

using Stage = tavrel::SentSoFar::Stage;
using Kind = RunOutcome::Kind;

// One event of a script; `nested` runs at the first progress report of the Upload it clicks.
struct Event {
    std::string name;
    std::vector<Event> nested;
};

// "tick*5 upload{close} stop": blank-separated events, `*N` repeats, `{...}` nests.
std::vector<Event> Parse(const std::string& script, std::size_t& at) {
    std::vector<Event> events;
    while (at < script.size() && script[at] != '}') {
        if (script[at] == ' ') {
            ++at;
            continue;
        }
        std::string name;
        while (at < script.size() && script[at] != ' ' && script[at] != '{' && script[at] != '}') {
            name += script[at++];
        }
        std::vector<Event> nested;
        if (at < script.size() && script[at] == '{') {
            ++at;
            nested = Parse(script, at);
            ++at;  // '}'
        }
        int times = 1;
        if (const std::size_t star = name.find('*'); star != std::string::npos) {
            times = std::stoi(name.substr(star + 1));
            name.resize(star);
        }
        for (int i = 0; i < times; ++i) {
            events.push_back({name, nested});
        }
    }
    return events;
}

// The transfers: a JSON post or notification answers 200 unless told to fail or to be stopped
// while the server holds its answer; an Upload reads two blocks, running the nested events at
// its first report, then posts, unless it was stopped or abandoned before.
class StandInTransfers : public TransferCalls {
  public:
    tavrel::TransferOutcome notify(const tavrel::NotificationRequest& request) override {
        return answer("notify", request.abandoned);
    }
    tavrel::TransferOutcome postJson(const tavrel::JsonPostRequest& request,
                                     const tavrel::JsonPostDisplay& display) override {
        tavrel::TransferOutcome outcome = answer("json", request.abandoned);
        if (display.answered) {
            display.answered(outcome);
        }
        return outcome;
    }
    tavrel::TransferOutcome upload(const tavrel::MultipartRequest& request,
                                   const tavrel::UploadProgress& progress) override {
        const std::size_t mine = calls.size();
        calls << "upload";
        tavrel::TransferOutcome outcome;
        progress.sizeKnown(2);
        for (qint64 block = 1; block <= 2; ++block) {
            if (tavrel::StopRequested() || request.abandoned()) {
                outcome.stopped = true;
                calls[mine] = "upload abandoned";
                return outcome;
            }
            progress.blockRead(nullptr, block, 2);
        }
        calls[mine] = "upload sent";
        outcome.sent.stage = Stage::Answered;
        outcome.statusCode = 200;
        outcome.ok = true;
        return outcome;
    }

    QStringList calls;
    std::string next;  // "fail", "hold": what the next JSON post or notification does

  private:
    tavrel::TransferOutcome answer(const char* kind, const std::function<bool()>& abandoned) {
        tavrel::TransferOutcome outcome;
        const std::string what = std::exchange(next, "");
        if (tavrel::StopRequested() || abandoned()) {
            calls << QString::fromLatin1(kind) + " not sent";
            outcome.stopped = true;
            return outcome;
        }
        if (what == "fail") {
            calls << QString::fromLatin1(kind) + " failed";
            throw std::runtime_error("Cannot open file \"export.txt\"");
        }
        if (what == "hold") {
            calls << QString::fromLatin1(kind) + " stopped";
            tavrel::RequestStop("SIGTERM");
            outcome.stopped = true;
            outcome.sent = {Stage::Whole, 8, 8};
            return outcome;
        }
        calls << QString::fromLatin1(kind) + " answered";
        outcome.statusCode = 200;
        outcome.statusText = "OK";
        outcome.body = "answer";
        outcome.sent.stage = Stage::Answered;
        outcome.ok = true;
        return outcome;
    }
};

struct Case {
    const char* name;
    const char* file;    // "NOFILE", a data file, or nullptr: no command line (the idle window)
    const char* script;  // see Parse; "fail"/"hold" set the next transfer's way, "end" answers
                         // the next error dialog with End program, "late" stops after the window
    QStringList calls;
    std::string entry;  // the results file: the stop's entry, or empty for none
    int exitCode;
    Kind kind;
    int stopEnds = 0;     // times the stop's end was asked for
    QStringList boxes{};  // the message boxes asked for
    bool closed = true;   // the run asked the window to close
};

const char* const kClose = "a close request";
const char* const kOneUpload =
    "; an upload in progress was abandoned before anything of it was sent";

std::string Before(const std::string& by) {
    return "Something bad happened: stopped by " + by + " before the transfer: nothing was sent";
}
// The entry names the outcome it leaves standing: the results file holds this entry alone.
std::string After(const std::string& by, const std::string& outcome, const char* more = "") {
    return "Something bad happened: stopped by " + by +
           " after the transfer had ended; its outcome stands: " + outcome + more;
}
const char* const kAnswered = "the answer \"answer\"";
const char* const kPosted = "Results: OK - 200";
std::string Whole(const char* more = "") {
    return std::string(
               "Something bad happened: stopped by SIGTERM during the transfer: the whole "
               "request was sent and no answer had come; the server may have all of "
               "it") +
           more;
}

class RunStates : public InTempDir {
  protected:
    void TearDown() override {
        tavrel::seams::ClearStopRequest();
        InTempDir::TearDown();
    }

    // Runs the script against a run as the window would: every event behind the error guard.
    void play(::Run& run, const std::vector<Event>& events) {
        for (const Event& event : events) {
            guarded(run, [&] { happen(run, event); });
        }
    }
    void guarded(::Run& run, const std::function<void()>& handler) {
        try {
            handler();
        } catch (const std::exception& error) {
            const QString message = QString::fromUtf8(error.what());
            if (run.errorEscaped(message)) {
                ++dialogs;
                run.errorAnswered(std::exchange(endAtNextError, false), message);
            }
        }
    }
    void happen(::Run& run, const Event& event) {
        if (event.name == "tick") {
            run.tick();
        } else if (event.name == "upload") {
            pendingNested.push_back(event.nested);
            run.uploadClicked();
        } else if (event.name == "json") {
            run.uploadJsonClicked();
        } else if (event.name == "close") {
            run.closeRequested();
        } else if (event.name == "stop") {
            tavrel::RequestStop("SIGTERM");
            run.stopRequested();
        } else if (event.name == "fail" || event.name == "hold") {
            transfers.next = event.name;
        } else if (event.name == "end") {
            endAtNextError = true;
        } else {
            FAIL() << "unknown event " << event.name;
        }
    }

    StandInTransfers transfers;
    std::vector<std::vector<Event>> pendingNested;
    int dialogs = 0;
    bool endAtNextError = false;
};

TEST_F(RunStates, TheStateTableWalked) {
    const std::vector<Case> cases = {
        // Idle: nothing by itself; the commands work; a close ends with the refusal's code.
        {"idle: ticks do nothing", nullptr, "tick*20 close", {}, "", 2, Kind::NoCommandLine},
        {"idle: an Upload is made and reported",
         nullptr,
         "upload close",
         {"upload sent"},
         "",
         2,
         Kind::NoCommandLine,
         0,
         {"Successfully uploaded!"}},
        {"idle: a close during an Upload abandons it, with an entry",
         nullptr,
         "upload{close}",
         {"upload abandoned"},
         Before(kClose),
         2,
         Kind::NoCommandLine},
        {"idle: a stop writes nothing", nullptr, "stop", {}, "", 2, Kind::NoCommandLine, 1},
        // Counting, the transfer, the countdown and the close on the 15th tick.
        {"a whole run", "NOFILE", "tick*15", {"notify answered"}, "", 0, Kind::Succeeded},
        {"a whole JSON run", "export.txt", "tick*15", {"json answered"}, "", 0, Kind::Succeeded},
        {"closed from outside while counting",
         "NOFILE",
         "tick*3 close",
         {},
         Before(kClose),
         1,
         Kind::Stopped},
        {"closed from outside in the countdown: the outcome stands",
         "NOFILE",
         "tick*7 close",
         {"notify answered"},
         "",
         0,
         Kind::Succeeded},
        {"stopped while counting",
         "NOFILE",
         "tick*2 stop",
         {},
         Before("SIGTERM"),
         1,
         Kind::Stopped,
         1},
        {"stopped in the countdown",
         "NOFILE",
         "tick*7 stop",
         {"notify answered"},
         After("SIGTERM", kAnswered),
         1,
         Kind::Stopped,
         1},
        {"stopped while the server holds the answer",
         "NOFILE",
         "tick*4 hold tick",
         {"notify stopped"},
         Whole(),
         1,
         Kind::Stopped,
         1},
        // The transfer that an error left: the dialog, then ticks that never close.
        {"an error leaves the transfer",
         "NOFILE",
         "tick*4 fail tick*30",
         {"notify failed"},
         "",
         1,
         Kind::Failed,
         0,
         {},
         false},
        {"End program after the error",
         "NOFILE",
         "tick*4 fail end tick",
         {"notify failed"},
         "",
         1,
         Kind::Failed},
        // A close at any depth abandons every Upload in flight.
        {"closed during an Upload before the transfer",
         "export.txt",
         "tick*2 upload{close}",
         {"upload abandoned"},
         Before(kClose),
         1,
         Kind::Stopped},
        {"closed during an Upload in the countdown",
         "export.txt",
         "tick*6 upload{close}",
         {"json answered", "upload abandoned"},
         After(kClose, kPosted, kOneUpload),
         1,
         Kind::Stopped},
        {"the 15th tick during an Upload",
         "export.txt",
         "tick*14 upload{tick}",
         {"json answered", "upload abandoned"},
         After("the window closing at the end of the run", kPosted, kOneUpload),
         1,
         Kind::Stopped},
        {"closed during two nested Uploads",
         "export.txt",
         "upload{upload{close}}",
         {"upload abandoned", "upload abandoned"},
         Before(kClose),
         1,
         Kind::Stopped},
        {"End program in a dialog nested in an Upload",
         "NOFILE",
         "upload{fail end json}",
         {"upload abandoned", "json failed"},
         After("the error dialog's End program", "it failed: Cannot open file \"export.txt\"",
               kOneUpload),
         1,
         Kind::Failed},
        // A stop at any depth: one entry, the phase of the outermost transfer that had sent
        // anything, no box left waiting, one end.
        {"stopped with the 5th tick's post nested in an Upload",
         "export.txt",
         "tick*4 upload{hold tick}",
         {"upload abandoned", "json stopped"},
         Whole(kOneUpload),
         1,
         Kind::Stopped,
         1},
        {"stopped during two nested Uploads",
         "export.txt",
         "upload{upload{stop}}",
         {"upload abandoned", "upload abandoned"},
         Before("SIGTERM"),
         1,
         Kind::Stopped,
         1},
        {"stopped after a close, while the work unwinds",
         "NOFILE",
         "tick*3 close stop",
         {},
         Before(kClose),
         1,
         Kind::Stopped,
         1},
        // The last moments, once the window has gone.
        {"stopped once the window has gone",
         "NOFILE",
         "tick*15 late",
         {"notify answered"},
         After("SIGTERM", kAnswered),
         1,
         Kind::Stopped,
         1},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tavrel::seams::ClearStopRequest();
        QFile::remove(path(QStringLiteral("TavrelResults.log")));
        transfers.calls.clear();
        transfers.next.clear();
        pendingNested.clear();
        dialogs = 0;
        endAtNextError = false;

        StartUpParameters parameters;
        if (c.file != nullptr) {
            parameters.argumentCount = 3;
            parameters.complete = true;
            parameters.url = parameters.shownUrl = QStringLiteral("http://127.0.0.1:1/x");
            parameters.message = QStringLiteral("Nightly");
            parameters.file = QLatin1String(c.file);
            parameters.noFile = parameters.file == QLatin1String("NOFILE");
        } else {
            parameters.refusal = QStringLiteral("usage");
        }
        ::Run run(parameters, transfers);
        run.setUploadJsonTarget(QStringLiteral("http://127.0.0.1:1/json"), QStringLiteral("t"));
        int stopEnds = 0;
        bool closed = false;
        QStringList boxes;
        run.setStopEnd([&] { ++stopEnds; });
        QObject::connect(&run, &::Run::windowMustClose, [&] { closed = true; });
        QObject::connect(&run, &::Run::tellUser, [&](const QString& text) { boxes << text; });
        // The Upload's progress report lets the nested events through, as the window does.
        QObject::connect(&run, &::Run::uploadRead, [&](TUploadStream*, qint64 position, qint64) {
            if (position == 1 && !pendingNested.empty()) {
                const std::vector<Event> nested = pendingNested.back();
                pendingNested.back().clear();
                play(run, nested);
            }
        });
        run.start();
        boxes.removeAll(QStringLiteral("usage"));

        std::size_t at = 0;
        std::vector<Event> events = Parse(c.script, at);
        const bool late = !events.empty() && events.back().name == "late";
        if (late) {
            events.pop_back();
        }
        play(run, events);
        if (late) {
            tavrel::RequestStop("SIGTERM");
            EXPECT_EQ(run.finish(), c.exitCode);
        }

        EXPECT_EQ(transfers.calls, c.calls);
        EXPECT_EQ(readFile(QStringLiteral("TavrelResults.log")).toStdString(),
                  c.entry.empty() ? "<missing>" : c.entry + "\r\n");
        EXPECT_EQ(run.exitCode(), c.exitCode);
        EXPECT_EQ(run.outcome().kind, c.kind);
        EXPECT_EQ(stopEnds, c.stopEnds);
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(closed, c.closed);
        EXPECT_EQ(run.transfersInFlight(), 0u);
        if (std::string(c.name).starts_with("End program")) {
            EXPECT_EQ(dialogs, 1);
        }
    }
}

}  // namespace
