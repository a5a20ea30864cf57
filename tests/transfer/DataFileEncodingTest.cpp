// Data files as Windows tools write them: UTF-16 with a mark (PowerShell 5's Out-File and ">"),
// UTF-8 with a mark (Notepad, Set-Content), and unmarked files taken byte for byte. For each,
// what goes on the wire, what the one-line copy holds, what the window is told, and the outcome.
#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AnswerRules.h"
#include "FileError.h"
#include "InTempDir.h"
#include "JsonFilePost.h"
#include "RecordingServer.h"
#include "TraceEntries.h"

namespace {

using namespace std::string_literals;

// `text` (UTF-8) in UTF-16, after its mark.
std::string Utf16(const std::u16string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

std::string Le(const std::u16string& text) {
    return Utf16(text, false);
}

std::string Be(const std::u16string& text) {
    return Utf16(text, true);
}

// The JSON every marked case below holds, and what is sent for it.
const std::u16string kPretty =
    u"{\r\n  \"ville\": \"Lyon \u4E0A\",\r\n  \"n\": \"\U0001F4E6\"\r\n}\r\n";
const std::string kPrettyUtf8 =
    "{\r\n  \"ville\": \"Lyon \xE4\xB8\x8A\",\r\n  \"n\": \"\xF0\x9F\x93\xA6\"\r\n}\r\n";
const std::string kSent = "{  \"ville\": \"Lyon \xE4\xB8\x8A\",  \"n\": \"\xF0\x9F\x93\xA6\"}";

struct Case {
    const char* name;
    std::string file;
    std::string sent;         // the body on the wire, and the copy's line
    qint64 linesTextLength;   // what the window shows beside the file's name
    std::string errorSuffix;  // for a refused file: the end of the error text
};

std::vector<Case> Cases() {
    // A surrogate pair split between two of the reader's pieces (256 KiB), and an odd length
    // at the end of a file that large.
    const std::u16string filler(131070, u'x');
    const std::u16string across = u"\"" + filler + u"\U0001F4E6\"";
    const std::string acrossSent = "\"" + std::string(131070, 'x') + "\xF0\x9F\x93\xA6\"";
    return {
        {"unmarked UTF-8, CR LF", kPrettyUtf8, kSent, qint64(kSent.size()) + 8, ""},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + kPrettyUtf8, kSent, qint64(kSent.size()) + 8, ""},
        {"UTF-16 LE, CR LF", Le(kPretty), kSent, qint64(kSent.size()) + 8, ""},
        {"UTF-16 BE, CR LF", Be(kPretty), kSent, qint64(kSent.size()) + 8, ""},
        {"UTF-16 LE, LF", Le(u"{\n\"a\": 1\n}\n"), "{\"a\": 1}", 14, ""},
        {"UTF-16 BE, lone CR", Be(u"{\r\"a\": 1\r}"), "{\"a\": 1}", 14, ""},
        {"UTF-16 LE, no break", Le(u"{\"a\": \"\u0A4E\u0D0A\"}"),
         "{\"a\": \"\xE0\xA9\x8E\xE0\xB4\x8A\"}", 17, ""},
        {"UTF-16 LE, a pair across the read pieces", Le(across), acrossSent,
         qint64(acrossSent.size()) + 2, ""},
        {"only a UTF-16 mark", "\xFF\xFE", "", 0, ""},
        {"only a UTF-8 mark", "\xEF\xBB\xBF", "", 0, ""},
        {"unmarked Latin-1 bytes, sent as they are", "{\"v\": \"\xE9t\xE9\"}\r\n",
         "{\"v\": \"\xE9t\xE9\"}", 14, ""},
        {"unmarked, a UTF-8 mark's first two bytes only", "\xEF\xBB{}", "\xEF\xBB{}", 6, ""},
        {"UTF-16 LE, odd length", Le(u"{}") + "\n", "", 0,
         "not valid UTF-16 at byte 6: the file ends in half a character (its length is odd)"},
        {"UTF-16 LE, odd length, large", Le(across) + "x", "", 0,
         "not valid UTF-16 at byte " + std::to_string(Le(across).size()) +
             ": the file ends in half a character (its length is odd)"},
        {"UTF-16 BE, a lone high surrogate", Be(u"{\"a\": \"\xD83D\"}"), "", 0,
         "not valid UTF-16 at byte 16: a lone surrogate D83D, half of a character"},
        {"UTF-16 LE, a lone low surrogate", Le(u"{\"a\": \"\xDC00\"}"), "", 0,
         "not valid UTF-16 at byte 16: a lone surrogate DC00, half of a character"},
    };
}

class DataFileEncodings : public InTempDir {
  protected:
    tavrel::test::RecordingServer server;
};

TEST_F(DataFileEncodings, MarkedTextIsSentAsUtf8WithoutItsMarkAndUnmarkedBytesAsTheyAre) {
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        server.clearRequests();
        const QString source =
            writeFile(QStringLiteral("data.txt"), QByteArray::fromStdString(c.file));
        QFile::remove(path(QStringLiteral("data.json")));
        std::optional<tavrel::JsonSource> shown;
        tavrel::JsonPostDisplay display;
        display.sourceRead = [&](const tavrel::JsonSource& source) { shown = source; };
        const QString url = QString::fromStdString(server.url("/"));

        if (!c.errorSuffix.empty()) {
            try {
                tavrel::PostJsonFile({url, "title", source}, display);
                ADD_FAILURE() << "a file that is not UTF-16 was posted";
            } catch (const tavrel::FileError& error) {
                const std::string expected = "Cannot read file \"" + source.toStdString() +
                                             "\": " + c.errorSuffix + "; nothing was sent";
                EXPECT_EQ(error.what(), expected);
                EXPECT_EQ(readFile(QStringLiteral("TavrelResults.log")).toStdString(),
                          tavrel::FailureText(expected) + "\r\n");
            }
            EXPECT_FALSE(shown.has_value());
            EXPECT_EQ(server.requestCount(), 0u);
            EXPECT_FALSE(QFile::exists(path(QStringLiteral("data.json"))));
            continue;
        }

        const tavrel::TransferOutcome outcome =
            tavrel::PostJsonFile({url, "title", source}, display);
        EXPECT_TRUE(outcome.ok) << outcome.error;
        ASSERT_TRUE(server.lastRequest());
        EXPECT_EQ(server.lastRequest()->body, c.sent);
        EXPECT_EQ(server.lastRequest()->header("Content-Length"), std::to_string(c.sent.size()));
        EXPECT_EQ(readFile(path(QStringLiteral("data.json"))).toStdString(),
                  c.sent.empty() ? "" : c.sent + "\r\n");
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->body.toStdString(), c.sent);
        EXPECT_EQ(shown->linesTextLength, c.linesTextLength);
    }
}

}  // namespace
