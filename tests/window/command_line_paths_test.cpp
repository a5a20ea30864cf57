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
