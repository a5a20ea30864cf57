// What standard error says when a run ends, for each reader: the journal and a terminal always
// get the outcome's line; a reader who comes later (cron's mail) nothing for a success, and
// otherwise the notices held back, then the line. The priority follows the exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SystemLogReport.h"

namespace {

using Kind = RunOutcome::Kind;
using Reader = tavrel::StandardErrorReader;
using tavrel::LinePriority;

RunOutcome Outcome(Kind kind, const char* exitWords) {
    RunOutcome outcome;
    outcome.kind = kind;
    outcome.message = "Nightly";
    outcome.maskedUrl = "https://****@sync.example.com/api";
    outcome.text = "the words";
    outcome.exitWords = exitWords;
    return outcome;
}

TEST(OutcomeLines, EachReaderGetsTheLineOnceAndCronOnlyWhenSomethingWentWrong) {
    const std::string notice = "No display (...): running headless";
    const struct {
        const char* name;
        Kind kind;
        const char* exitWords;
        Reader reader;
        std::vector<LinePriority> priorities;  // one per line; the last is the outcome's
        std::string line;
    } cases[] = {
        {"a success in the journal",
         Kind::Succeeded,
         "exit code 0",
         Reader::Journal,
         {LinePriority::Info},
         "The run \"Nightly\" to https://****@sync.example.com/api succeeded (exit code 0): the "
         "words"},
        {"a success on a terminal",
         Kind::Succeeded,
         "exit code 0",
         Reader::Terminal,
         {LinePriority::Info},
         "The run \"Nightly\" to https://****@sync.example.com/api succeeded (exit code 0): the "
         "words"},
        {"a success under cron: nothing", Kind::Succeeded, "exit code 0", Reader::Later, {}, ""},
        {"a failure under cron: the notice, then the line",
         Kind::Failed,
         "exit code 1",
         Reader::Later,
         {LinePriority::Notice, LinePriority::Error},
         "The run \"Nightly\" to https://****@sync.example.com/api failed (exit code 1): the "
         "words"},
        {"a failure in the journal, its notice said already",
         Kind::Failed,
         "exit code 1",
         Reader::Journal,
         {LinePriority::Error},
         "The run \"Nightly\" to https://****@sync.example.com/api failed (exit code 1): the "
         "words"},
        {"a stop",
         Kind::Stopped,
         "ended by SIGTERM",
         Reader::Later,
         {LinePriority::Notice, LinePriority::Warning},
         "The run \"Nightly\" to https://****@sync.example.com/api was stopped (ended by "
         "SIGTERM): the words"},
        {"a refusal names the run it refused",
         Kind::CommandLineRefused,
         "exit code 2",
         Reader::Later,
         {LinePriority::Notice, LinePriority::Error},
         "The command line was refused, so the run \"Nightly\" to "
         "https://****@sync.example.com/api did not start (exit code 2): the words"},
        {"no command line: an error, as its exit code says",
         Kind::NoCommandLine,
         "exit code 2",
         Reader::Journal,
         {LinePriority::Error},
         "Started without a command line, for the manual commands (exit code 2): the words"},
    };
    for (const auto& c : cases) {
        const std::vector<ErrorLine> lines =
            OutcomeLines(Outcome(c.kind, c.exitWords), c.reader, {notice});
        ASSERT_EQ(lines.size(), c.priorities.size()) << c.name;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].priority, c.priorities[i]) << c.name << ", line " << i + 1;
        }
        if (!lines.empty()) {
            EXPECT_EQ(lines.back().text, c.line) << c.name;
        }
        if (lines.size() == 2) {
            EXPECT_EQ(lines.front().text, notice) << c.name;
        }
    }
}

// The outcome's words come from answers and paths: whatever line breaks and controls they hold,
// the line stays one line.
TEST(OutcomeLines, TheLineIsOneLineWhateverTheWordsHold) {
    RunOutcome outcome = Outcome(Kind::Failed, "exit code 1");
    outcome.text = "Something bad happened: first\r\nsecond\x1B[2J";
    const std::string line = OutcomeLine(outcome);
    EXPECT_EQ(line.find_first_of("\r\n\x1B"), std::string::npos) << line;
    EXPECT_NE(line.find("first\\r\\nsecond\\x1B[2J"), std::string::npos) << line;
    // The event's strings carry the same words.
    EXPECT_EQ(
        EventStrings(outcome),
        (std::vector<std::string>{"Something bad happened: first\\r\\nsecond\\x1B[2J", "Nightly",
                                  "https://****@sync.example.com/api", "exit code 1"}));
}

}  // namespace
