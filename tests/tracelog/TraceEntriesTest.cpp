// A failure's entry hands back its words as both files took them: the journal and the event log
// repeat those words, so they must be the files' own, "<br>" as a line break and every control
// byte escaped, also where the answer follows the failure.
#include "TraceEntries.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace {

std::string ReadBytes(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string DailyLog() {
    const QStringList logs = QDir::current().entryList({QStringLiteral("Log*.log")}, QDir::Files);
    EXPECT_EQ(logs.size(), 1);
    return logs.isEmpty() ? std::string() : ReadBytes(logs.front());
}

TEST(TraceEntries, AFailureHandsBackTheWordsBothFilesHold) {
    struct Case {
        const char* name;
        std::string message;
        std::optional<std::string> unloggedAnswer;  // TraceOutcomeFailure's; none: TraceFailure
        std::string words;                          // what comes back, and what the files hold
        std::string answerLogged;                   // what follows the words in the entry
    };
    const Case cases[] = {
        {"plain", "Cannot open file \"a.txt\"", std::nullopt,
         "Something bad happened: Cannot open file \"a.txt\"", ""},
        {"a tag in a server's words", "the server said Erreur<br>site 7", std::nullopt,
         "Something bad happened: the server said Erreur\r\nsite 7", ""},
        {"control bytes", "bad\r\nname\x1B[2J", std::nullopt,
         "Something bad happened: bad\\r\\nname\\x1B[2J", ""},
        {"with the answer that could not be logged", "status 500<br>x", "Erreur<br>inconnu",
         "Something bad happened: status 500\r\nx",
         "\r\nThe server's answer:\r\nErreur\r\ninconnu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        const std::string words = c.unloggedAnswer
                                      ? tavrel::TraceOutcomeFailure(
                                            "title", c.message, std::string_view(*c.unloggedAnswer))
                                      : tavrel::TraceFailure("title", c.message);
        EXPECT_EQ(words, c.words);
        // Said the same where the entry could not be written.
        EXPECT_EQ(tavrel::FailureEntry(c.message), c.words);
        EXPECT_EQ(ReadBytes(QStringLiteral("TavrelResults.log")),
                  c.words + c.answerLogged + "\r\n");
        EXPECT_TRUE(DailyLog().ends_with("\r\n" + c.words + c.answerLogged + "\r\n\r\n"))
            << DailyLog();
        ASSERT_TRUE(QDir::setCurrent(previous));
    }
}

}  // namespace
