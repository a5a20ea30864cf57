#include "Program.h"

#include <QApplication>
#include <QIcon>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

#include "AnswerRules.h"
#include "ArgumentMemory.h"
#include "CommandLine.h"
#include "HeadlessDialogs.h"
#include "HeadlessStart.h"
#include "HelpAndVersion.h"
#include "OutcomeReport.h"
#include "ProgramArguments.h"
#include "QtUserDialogs.h"
#include "SessionEnd.h"
#include "StandardError.h"
#include "StopRequest.h"
#include "TForm1.h"
#include "ToolkitThreads.h"

namespace {

// The icon in its six sizes, from the program's own resources.
QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

// Help and version are no run: a stop meanwhile ends the process by its signal, with no entry.
int EndWithoutRun(const ProgramSeams& seams) {
    if (!tavrel::CloseStopRequests()) {
        tavrel::EndByStop();
    }
    if (seams.stopsClosed) {
        seams.stopsClosed();
    }
    return 0;
}

// No thread can be started, and without one the toolkit cannot draw the window: the run fails
// before it, with its entry where the command line names a run (a refused one gives its refusal
// and exit code), its words on standard error and its outcome where administrators look. A stop
// meanwhile ends the process by its signal once that is done.
int FailWithoutThreads(const QStringList& arguments, const std::string& reason,
                       const ProgramSeams& seams) {
    const StartUpParameters parameters = ReadCommandLine(arguments);
    RunOutcome outcome;
    outcome.message = parameters.message.toStdString();
    outcome.maskedUrl = parameters.shownUrl.toStdString();
    int exitCode = Run::kExitTransferFailed;
    if (!parameters.complete || !parameters.refusal.isEmpty()) {
        outcome.kind = arguments.isEmpty() ? RunOutcome::Kind::NoCommandLine
                                           : RunOutcome::Kind::CommandLineRefused;
        outcome.text = parameters.refusal.toStdString();
        tavrel::WriteStandardError(tavrel::LinePriority::Notice, outcome.text);
        exitCode = Run::kExitCommandLineRefused;
    } else {
        const std::runtime_error error("cannot start a thread: " + reason);
        outcome.kind = RunOutcome::Kind::Failed;
        outcome.text = FailureWords(error.what());
        try {
            tavrel::TraceFailure(outcome.message, error);
        } catch (const std::exception& logError) {
            tavrel::WriteStandardError(tavrel::LinePriority::Error,
                                       std::string("Error: ") + logError.what());
        }
        tavrel::WriteStandardError(tavrel::LinePriority::Error,
                                   std::string("Error: ") + error.what());
    }
    const bool stopped = !tavrel::CloseStopRequests();
    ReportOutcome(outcome);
    if (stopped) {
        tavrel::EndByStop();
    }
    if (seams.stopsClosed) {
        seams.stopsClosed();
    }
    return exitCode;
}

}  // namespace

int RunProgram(int argc, char* argv[], const ProgramSeams& seams) {
    // From the first moment a stop is an outcome of the run, logged before the program ends.
    tavrel::TakeStopsAsOutcomes();
    const QStringList arguments = ProgramArguments(argc, argv);
    // Read: from now on the process list shows the URL's user info masked.
    HideUrlUserInfo(argc, argv);
    // Help and version answer before anything else: no toolkit, no display, no log. A stop
    // meanwhile still ends the process by its signal.
    if (const auto text = HelpOrVersionText(arguments)) {
        ShowHelpOrVersion(*text);
        return EndWithoutRun(seams);
    }
    // Before anything asks for a thread: the display's probes, the toolkit's painter.
    if (const std::string noThread = tavrel::ReserveToolkitThread(); !noThread.empty()) {
        return FailWithoutThreads(arguments, noThread, seams);
    }
    SilenceToolkitNoise();
    const HeadlessChoice choice = ChooseHeadless(ReadDisplaySurroundings());
    ApplyHeadlessChoice(choice);

    // The toolkit sees the program name only, so that it takes none of the user's arguments
    // for its own options (-platform, -style, -reverse, ...). The platform comes from
    // QT_QPA_PLATFORM.
    // The run owns everything from here to the exit code; its outcome goes where administrators
    // look once final, and a stop ends the process by its signal.
    NetworkTransfers network;
    Run run(ReadCommandLine(arguments), network);
    run.setReporter([](const RunOutcome& outcome) { ReportOutcome(outcome); });
    run.setStopEnd([] { tavrel::EndByStop(); });
    {
        static int toolkitArgc = 1;
        static char* toolkitArgv[] = {argv[0], nullptr};
        QApplication app(toolkitArgc, toolkitArgv);
        QApplication::setApplicationName(QStringLiteral("ProjectTavrel"));
        QApplication::setWindowIcon(ProgramIcon());
        ReportToolkitFallback(choice);

        const bool headless = HeadlessDialogs::platformIsHeadless();
        std::unique_ptr<UserDialogs> dialogs;
        if (headless) {
            dialogs = std::make_unique<HeadlessDialogs>();
        } else {
            dialogs = std::make_unique<QtUserDialogs>();
        }
        TForm1 Form1(run, *dialogs);
        WatchSessionEnd(run);
        if (seams.windowBuilt) {
            seams.windowBuilt(Form1);
        }
        // Headless, a refused command line has nobody to wait for.
        if (!headless || run.exitCode() != Run::kExitCommandLineRefused) {
            Form1.show();
            QApplication::exec();
        }
    }
    if (seams.windowGone) {
        seams.windowGone();
    }
    const int exitCode = run.finish();
    if (seams.stopsClosed) {
        seams.stopsClosed();
    }
    return exitCode;
}
