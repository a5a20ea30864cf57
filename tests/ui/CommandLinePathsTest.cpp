// The command line's data file named in each form Windows accepts: a file that is there is
// found, whatever the form; one that is not is reported.
#include <QDir>

#include <fstream>
#include <iterator>
#include <string>

#include "CommandLine.h"
#include "JsonFilePost.h"
#include "PathText.h"
#include "ProgramArguments.h"
#include "RecordingServer.h"
#include "WindowTestSupport.h"

namespace {

using CommandLinePaths = InTempDir;

TEST_F(CommandLinePaths, FindsTheDataFileInEveryWindowsForm) {
#ifndef _WIN32
    GTEST_SKIP() << "\\\\?\\ and \\\\.\\ paths are Windows' own";
#else
    const QString full = QDir::toNativeSeparators(writeFile("data.txt", "{}"));
    const QString absent = QDir::toNativeSeparators(path(QStringLiteral("absent.txt")));
    const struct {
        const char* form;
        QString prefix;
    } cases[] = {
        {"drive", QString()},
        {"\\\\?\\", QStringLiteral("\\\\?\\")},
        {"\\\\.\\", QStringLiteral("\\\\.\\")},
    };
    const QString url = QStringLiteral("http://127.0.0.1:9/sync");
    for (const auto& c : cases) {
        EXPECT_EQ(ReadCommandLine({url, "msg", c.prefix + full}).refusal, QString()) << c.form;
        EXPECT_EQ(
            ReadCommandLine({url, "msg", c.prefix + absent}).refusal,
            QStringLiteral("le fichier ") + c.prefix + absent + QStringLiteral(" n'existe pas "))
            << c.form;
    }
#endif
}

// A data file named in Latin-1 on Linux (bytes that are not UTF-8): the name as typed reaches
// the file that exists, the JSON post reads it and writes its copy beside it under the same
// bytes, where a lossy decoding would report it missing or name another file.
TEST_F(CommandLinePaths, AFileNameInLatin1NamesTheFileThatExists) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows passes arguments as UTF-16: no byte of a name is lost there";
#else
    const std::string folder = dir.path().toStdString();
    const std::string name =
        "donn\xe9"
        "es-\xff.txt";
    std::ofstream(folder + "/" + name) << "{\r\n\"a\": 1\r\n}\r\n";
    // Also a file whose name is the lossy decoding of those bytes: it must not be the one read.
    std::ofstream(folder + "/" + QStringLiteral("donn\uFFFDes-\uFFFD.txt").toStdString()) << "{}";
    const std::string argument = folder + "/" + name;
    std::string program = "ProjectTavrel";
    std::string url = "http://127.0.0.1:9/sync";
    std::string message = "Nightly";
    char* argv[] = {program.data(), url.data(), message.data(), const_cast<char*>(argument.c_str()),
                    nullptr};

    const QStringList arguments = ProgramArguments(4, argv);
    const StartUpParameters parameters = ReadCommandLine(arguments);
    EXPECT_EQ(parameters.refusal, QString());

    tavrel::test::RecordingServer server;
    const tavrel::TransferOutcome outcome = tavrel::PostJsonFile(
        {QString::fromStdString(server.url("/import")), "title", parameters.file}, {});
    EXPECT_TRUE(outcome.ok) << outcome.error;
    ASSERT_TRUE(server.lastRequest());
    EXPECT_EQ(server.lastRequest()->body, "{\"a\": 1}");
    std::ifstream copy(folder +
                           "/donn\xe9"
                           "es-\xff.json",
                       std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "{\"a\": 1}\r\n");
#endif
}

// A URL typed in a Latin-1 terminal is bytes that are not UTF-8. Sent as text, each such byte
// would become the three bytes of U+FFFD: the run is refused instead, naming the byte, its
// place and how to write it, before anything is sent; the window shows the URL with the byte
// escaped and any password masked. UTF-8, escapes and every other byte pass.
TEST(CommandLineUrl, AUrlThatIsNotUtf8IsRefusedSayingWhichByte) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows passes arguments as UTF-16: a URL is text there";
#else
    const struct {
        std::string url;
        const char* refusal;  // nullptr: accepted
        const char* shown;
    } cases[] = {
        {"http://127.0.0.1:9/caf\xe9?q=\xe9t\xe9",
         "l'URL n'est pas \xc3\xa9"
         "crite en UTF-8 : l'octet 0xE9 (position 23) doit s'\xc3\xa9"
         "crire %E9",
         "http://127.0.0.1:9/caf%E9?q=%E9t%E9"},
        // Counted in bytes: the two-byte é and the four-byte emoji before the stray byte.
        {"http://127.0.0.1:9/\xc3\xa9\xf0\x9f\x93\xa6/\xff",
         "l'URL n'est pas \xc3\xa9"
         "crite en UTF-8 : l'octet 0xFF (position 27) doit s'\xc3\xa9"
         "crire %FF",
         "http://127.0.0.1:9/\xc3\xa9\xf0\x9f\x93\xa6/%FF"},
        {"http://bob:S3cr\xe9tPW@127.0.0.1:9/x", "l'octet 0xE9 (position 16)",
         "http://****@127.0.0.1:9/x"},
        {"http://127.0.0.1:9/caf\xc3\xa9?q=%E9", nullptr, "http://127.0.0.1:9/caf\xc3\xa9?q=%E9"},
    };
    for (const auto& c : cases) {
        std::string program = "ProjectTavrel";
        std::string url = c.url;
        std::string message = "Nightly";
        std::string file = "NOFILE";
        char* argv[] = {program.data(), url.data(), message.data(), file.data(), nullptr};
        const StartUpParameters parameters = ReadCommandLine(ProgramArguments(4, argv));
        if (c.refusal == nullptr) {
            EXPECT_EQ(parameters.refusal, QString()) << c.url;
        } else {
            EXPECT_TRUE(parameters.refusal.contains(QString::fromUtf8(c.refusal)))
                << c.url << ": " << parameters.refusal.toStdString();
            EXPECT_FALSE(parameters.refusal.contains(QStringLiteral("S3cr"))) << c.url;
        }
        EXPECT_EQ(parameters.shownUrl, QString::fromUtf8(c.shown)) << c.url;
    }
#endif
}

// The message becomes the title line of every entry and a label of the window: its line breaks
// and other control bytes are escaped, so it stays one line wherever it shows.
TEST(CommandLineMessage, ControlBytesInTheMessageAreEscaped) {
    const StartUpParameters parameters = ReadCommandLine(
        {QStringLiteral("http://127.0.0.1:9/sync"),
         QStringLiteral("Nightly\r\n-----\r\nOK\n\x1b[31m\tdone"), QStringLiteral("NOFILE")});
    EXPECT_EQ(parameters.message, QStringLiteral("Nightly\\r\\n-----\\r\\nOK\\n\\x1B[31m\tdone"));
    EXPECT_EQ(parameters.refusal, QString());
}

// Names as text and back: every byte sequence comes back as it was.
TEST(PathText, EveryNameComesBackAsItsOwnBytes) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows names are UTF-16 and pass as they are";
#else
    const char* const names[] = {
        "data.txt",
        "donn\xc3\xa9"
        "es.txt",
        "donn\xe9"
        "es.txt",
        "\xff\xfe",
        "\xed\xa0\x80",
        "\xc0\xaf",
        "\xf0\x9f\x93\xa6"
        " \xf0\x9f",
        "\xe2\x82",
        "a\x80"
        "b",
    };
    for (const char* name : names) {
        EXPECT_EQ(tavrel::NativePath(tavrel::PathText(name)).native(), std::string(name)) << name;
    }
    EXPECT_EQ(tavrel::PathText("donn\xc3\xa9"
                               "es"),
              QStringLiteral("données"));
#endif
}

}  // namespace
