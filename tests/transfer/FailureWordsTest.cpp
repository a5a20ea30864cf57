// The words a failure adds after the client's: what reached the server, what in a URL is at
// fault and where, what of an answer is quoted in one line, when the server asks to be tried
// again. Plain functions, so each case is a row.
#include <gtest/gtest.h>

#include <string>

#include "AnswerRules.h"
#include "NextSteps.h"

namespace {

using Stage = tavrel::SentSoFar::Stage;

TEST(FailureWords, WhatReachedTheServerDecidesWhetherToSendAgain) {
    const struct {
        const char* name;
        tavrel::SentSoFar sent;
        int status;
        std::string words;
    } cases[] = {
        {"not a byte out", {Stage::Nothing, 0, 10}, 0, "nothing was sent"},
        {"cut during the body",
         {Stage::Part, 4, 10},
         0,
         "the connection broke during the send: the server may have part or all of the data"},
        {"all out, no answer",
         {Stage::Whole, 10, 10},
         0,
         "the connection broke during the send: the server may have part or all of the data"},
        {"accepted, then a failure",
         {Stage::Answered, 10, 10},
         200,
         "the server accepted the data (status 200): do not send it again"},
        {"another success",
         {Stage::Answered, 10, 10},
         201,
         "the server answered 201, not 200: it may have taken the data; look at its answer "
         "before sending it again"},
        {"a redirect, which may come once the data is taken",
         {Stage::Answered, 10, 10},
         303,
         "the server answered 303, not 200: it may have taken the data; look at its answer "
         "before sending it again"},
        {"refused",
         {Stage::Answered, 10, 10},
         503,
         "the server did not accept the data (status 503)"},
        // curl counts an interim answer's request as not yet answered.
        {"an interim answer and nothing after it",
         {Stage::Whole, 10, 10},
         100,
         "the server gave no final answer (status 100): it may have part or all of the data"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tavrel::WhatReached(c.sent, c.status, tavrel::Party::Server, "the data"), c.words)
            << c.name;
    }
    // Where the answer decides (the notification, the upload), a 200 cut short tells nothing.
    EXPECT_EQ(tavrel::WhatReached({Stage::Answered, 10, 10}, 200, tavrel::Party::Server,
                                  "the notification", tavrel::Verdict::ByAnswer),
              "the server answered 200, but its answer could not be read whole: it may have taken "
              "the notification; look at the server's side before sending it again");
    // A proxy's own refusal: the server has none of it, whatever the proxy read.
    EXPECT_EQ(tavrel::WhatReached({Stage::Nothing, 0, 10}, 407, tavrel::Party::Proxy, "the data"),
              "nothing reached the server: the proxy refused the request (status 407)");
}

TEST(FailureWords, AUrlThatCannotBeReadSaysWhatToChangeAndWhere) {
    const struct {
        std::string url;
        std::string words;
    } cases[] = {
        {"127.0.0.1:8080/sync", "the URL has no scheme: write http:// or https:// in front of it"},
        {"sync.example.com/api", "the URL has no scheme: write http:// or https:// in front of it"},
        {"https:/sync.example.com/", "write two slashes after \"https:\""},
        {"http://127.0.0.1:1/sync site", "character 24 is a space: write it as %20"},
        // Characters, not bytes: é is one.
        {"http://h/é\tx", "character 11 is a tab: write it as %09"},
        {"http://****@127.0.0.1:80a/x",
         "character 25, \"a\", is in the port: a port is a number from 1 to 65535"},
        {"http://[::1]:8é/",
         "character 15, \"é\", is in the port: a port is a number from 1 to "
         "65535"},
        // A byte that starts no character is one of its own, as it is shown.
        {"http://h:1\xA6/x",
         "character 11, \"\xA6\", is in the port: a port is a number from 1 to 65535"},
        {"http://h/\xA6 x", "character 11 is a space: write it as %20"},
        {"http://h:1\xC3\xA9\xA6/x",
         "character 11, \"\xC3\xA9\", is in the port: a port is a number from 1 to 65535"},
        {"http://127.0.0.1:99999/x",
         "the port 99999 (from character 18) is above 65535, the highest there is"},
        // The user info's colon is no port.
        {"http://user:pw@host/x", ""},
        {"http://host:8080/x", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tavrel::UrlNextStep(c.url), c.words) << c.url;
    }
}

// "\"text\" [...]", as an excerpt that goes on reads.
std::string QuotedAndCut(const std::string& text) {
    std::string quoted(1, '"');
    quoted += text;
    quoted += "\" [...]";
    return quoted;
}

TEST(FailureWords, AnAnswerIsQuotedByItsFirstLineInOneLine) {
    std::string long201(201, 'x');
    std::string wide = "a";
    for (int i = 0; i < 250; ++i) {
        wide += "é";
    }
    const struct {
        const char* name;
        std::string answer;
        std::string excerpt;
    } cases[] = {
        {"empty", "", ""},
        {"blanks only", " \r\n<br>\t", ""},
        {"one line", "maintenance until 03:30", "\"maintenance until 03:30\""},
        {"its first line, after blank ones", "\r\n<br>Erreur: site 7<br>inconnu",
         "\"Erreur: site 7\" [...]"},
        {"a trailing line break says nothing more", "OK\r\n", "\"OK\""},
        {"200 characters at most", long201, QuotedAndCut(std::string(200, 'x'))},
        {"cut between two characters", wide, QuotedAndCut(wide.substr(0, 1 + 199 * 2))},
        {"control bytes escaped", "a\x1B[2Jb\a", "\"a\\x1B[2Jb\\a\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tavrel::AnswerExcerpt(c.answer), c.excerpt) << c.name;
    }
}

TEST(FailureWords, AnErrorStatusGivesItsReasonWhatTheServerSaidAndWhenToTryAgain) {
    EXPECT_EQ(tavrel::StatusDetails("Service Unavailable", " (through the proxy http://p:3128)",
                                    tavrel::Party::ServerOrProxy, "down\r\nfor maintenance", "120"),
              " (Service Unavailable) (through the proxy http://p:3128); the server or the proxy "
              "said: \"down\" [...]; it asks to be tried again after 120 seconds");
    EXPECT_EQ(tavrel::StatusDetails("", "", tavrel::Party::Server, "", ""), "");
    EXPECT_EQ(tavrel::RetryAfterWords("Wed, 30 Dec 2026 03:00:00 GMT"),
              "it asks to be tried again after Wed, 30 Dec 2026 03:00:00 GMT");
    EXPECT_EQ(tavrel::RetryAfterWords("1"), "it asks to be tried again after 1 second");
    EXPECT_EQ(tavrel::RetryAfterWords("\x1B[2J"), "it asks to be tried again after \\x1B[2J");
}

}  // namespace
