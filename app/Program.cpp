#include "Program.h"

#include <QApplication>
#include <QIcon>
#include <exception>
#include <memory>
#include <string>

#include "ArgumentMemory.h"
#include "CommandLine.h"
#include "HeadlessDialogs.h"
#include "HeadlessStart.h"
#include "HelpAndVersion.h"
#include "ProgramArguments.h"
#include "QtUserDialogs.h"
#include "SessionEnd.h"
#include "StandardError.h"
#include "StopRequest.h"
#include "SystemLogReport.h"
#include "TForm1.h"
#include "ThreadlessRun.h"
#include "ToolkitThreads.h"
#include "TraceLog.h"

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
// before it (ThreadlessRunOutcome) and its outcome's line goes where administrators look. A stop
// meanwhile ends the process by its signal once that is done.
int FailWithoutThreads(const StartUpParameters& parameters, const std::string& reason,
                       const ProgramSeams& seams) {
    int exitCode = Run::kExitTransferFailed;
    RunOutcome outcome = ThreadlessRunOutcome(parameters, reason, exitCode);
    const bool stopped = !tavrel::CloseStopRequests();
    if (stopped) {
        outcome.exitWords = tavrel::StopEndWords();
    }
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
    // Accepted, the command line names a run: from now on the results file says it has begun,
    // so that one killed before its transfer never leaves last night's answer there.
    StartUpParameters parameters = ReadCommandLine(arguments);
    if (parameters.refusal.isEmpty()) {
        tavrel::MarkRunStarted();
    }
    // Before anything asks for a thread: the display's probes, the toolkit's painter.
    if (const std::string noThread = tavrel::ReserveToolkitThread(); !noThread.empty()) {
        return FailWithoutThreads(parameters, noThread, seams);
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
    Run run(std::move(parameters), network);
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
