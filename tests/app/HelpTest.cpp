// Help and version, as a person types them: the answer on standard output, exit 0, and no log
// or copy written; the same words anywhere else on the command line are ordinary arguments.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "LoopbackPort.h"
#include "WindowTestSupport.h"

namespace {

using tavrel::test::ClosedLoopbackPort;

TEST(Help, AloneItAnswersAndWritesNothingElsewhereItIsAnArgument) {
    ClosedLoopbackPort closed;
    const QString down = QStringLiteral("http://127.0.0.1:%1/x").arg(closed.port());
    const struct {
        const char* name;
        QStringList arguments;
        int exitCode;
        const char* stdoutHas;  // nullptr: nothing on standard output
        const char* stderrHas;
        bool logged;  // the run wrote its entry
    } cases[] = {
        {"--help",
         {"--help"},
         0,
         "Usage: ProjectTavrel urlforsynchro messageinfo filetosend",
         "",
         false},
        {"-h", {"-h"}, 0, "Exit codes:", "", false},
        {"--version", {"--version"}, 0, "ProjectTavrel " TAVREL_VERSION "\n", "", false},
#ifdef _WIN32
        {"/?", {"/?"}, 0, "Usage: ProjectTavrel", "", false},
#endif
        {"--help with more", {"--help", "x"}, 2, nullptr, "Erreur dans les param", false},
        {"--version as the message",
         {down, "--version", "NOFILE"},
         1,
         nullptr,
         "failed (exit code 1): ",
         true},
        {"--help as the URL",
         {"--help", "Nightly", "NOFILE"},
         1,
         nullptr,
         "failed (exit code 1): ",
         true},
    };
    // In parallel: the runs that go on to their transfer take five seconds each.
    struct Run {
        QTemporaryDir dir;
        QProcess process;
    };
    std::vector<std::unique_ptr<Run>> runs;
    for (const auto& c : cases) {
        auto run = std::make_unique<Run>();
        ASSERT_TRUE(run->dir.isValid());
        run->process.setWorkingDirectory(run->dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        run->process.setProcessEnvironment(env);
        run->process.start(ProgramPath(), c.arguments);
        runs.push_back(std::move(run));
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& c = cases[i];
        QProcess& process = runs[i]->process;
        ASSERT_TRUE(process.waitForFinished(30000)) << c.name;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(process.exitCode(), c.exitCode) << c.name;
        const QByteArray out = process.readAllStandardOutput();
        const QByteArray errors = process.readAllStandardError();
        if (c.stdoutHas != nullptr) {
            EXPECT_TRUE(out.contains(c.stdoutHas)) << c.name << ": " << out.toStdString();
            EXPECT_TRUE(errors.isEmpty()) << c.name << ": " << errors.toStdString();
        } else {
            EXPECT_TRUE(out.isEmpty()) << c.name << ": " << out.toStdString();
            EXPECT_TRUE(errors.contains(c.stderrHas)) << c.name << ": " << errors.toStdString();
        }
        EXPECT_EQ(QDir(runs[i]->dir.path()).exists(QStringLiteral("TavrelResults.log")), c.logged)
            << c.name;
    }
}

}  // namespace
