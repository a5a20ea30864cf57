// The command line's data file named in each form Windows accepts: a file that is there is
// found, whatever the form; one that is not is reported.
#include <QDir>

#include "CommandLine.h"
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

}  // namespace
