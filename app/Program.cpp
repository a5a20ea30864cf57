#include "Program.h"

#include <QApplication>
#include <QIcon>
#include <exception>
#include <memory>
#include <optional>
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

// The run's last moments, once its outcome is logged and the window has gone. A stop that came
// meanwhile still gets its entry (unless the command line was refused) and ends the run by its
// signal; from the moment this decides, a stop ends the process at once by its signal, and the
// outcome stands as logged. The outcome then goes where administrators look too (none for help
// and version, which are no run).
int EndRun(int exitCode, const TForm1::StopEntry& entry, std::optional<RunOutcome> outcome,
           const ProgramSeams& seams) {
    if (!tavrel::CloseStopRequests()) {
        if (!tavrel::StopLogged() && entry.wanted) {
            const std::string words =
                tavrel::FailureText(tavrel::MakeStopError(entry.phase).what());
            try {
                tavrel::TraceStop(entry.title, words);
            } catch (const std::exception& error) {
                tavrel::WriteStandardError(tavrel::LinePriority::Error,
                                           std::string("Error: ") + error.what());
            }
            if (outcome) {
                outcome->kind = RunOutcome::Kind::Stopped;
                outcome->text = FollowedBy(outcome->text, words);
            }
        }
        if (outcome) {
            ReportOutcome(*outcome);
        }
        tavrel::EndByStop();
    }
    if (outcome) {
        ReportOutcome(*outcome);
    }
    if (seams.stopsClosed) {
        seams.stopsClosed();
    }
    return exitCode;
}

// No thread can be started, and without one the toolkit cannot draw the window: the run fails
// before it, with its entry where the command line names a run, and its words on standard error.
int FailWithoutThreads(const QStringList& arguments, const std::string& reason,
                       RunOutcome& outcome) {
    const StartUpParameters parameters = ReadCommandLine(arguments);
    outcome.message = parameters.message.toStdString();
    outcome.maskedUrl = parameters.shownUrl.toStdString();
    if (!parameters.complete || !parameters.refusal.isEmpty()) {
        outcome.kind = arguments.isEmpty() ? RunOutcome::Kind::NoCommandLine
                                           : RunOutcome::Kind::CommandLineRefused;
        outcome.text = parameters.refusal.toStdString();
        tavrel::WriteStandardError(tavrel::LinePriority::Notice, outcome.text);
        return TForm1::kExitCommandLineRefused;
    }
    const std::runtime_error error("cannot start a thread: " + reason);
    outcome.kind = RunOutcome::Kind::Failed;
    outcome.text = FailureWords(error.what());
    try {
        tavrel::TraceFailure(outcome.message, error);
    } catch (const std::exception& logError) {
        tavrel::WriteStandardError(tavrel::LinePriority::Error,
                                   std::string("Error: ") + logError.what());
    }
    tavrel::WriteStandardError(tavrel::LinePriority::Error, std::string("Error: ") + error.what());
    return TForm1::kExitTransferFailed;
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
        return EndRun(0, {}, std::nullopt, seams);
    }
    // Before anything asks for a thread: the display's probes, the toolkit's painter.
    if (const std::string noThread = tavrel::ReserveToolkitThread(); !noThread.empty()) {
        RunOutcome outcome;
        const int exitCode = FailWithoutThreads(arguments, noThread, outcome);
        return EndRun(exitCode, {}, outcome, seams);
    }
    SilenceToolkitNoise();
    const HeadlessChoice choice = ChooseHeadless(ReadDisplaySurroundings());
    ApplyHeadlessChoice(choice);

    // The toolkit sees the program name only, so that it takes none of the user's arguments
    // for its own options (-platform, -style, -reverse, ...). The platform comes from
    // QT_QPA_PLATFORM.
    int exitCode = TForm1::kExitTransferFailed;
    TForm1::StopEntry stopEntry;
    RunOutcome outcome;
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
        // The stop's end is known before the window's creation handler, whose message box may
        // wait for a person; once a stop has made the exit code final, the outcome goes where
        // administrators look.
        TForm1 Form1(ReadCommandLine(arguments), *dialogs, [&Form1] {
            ReportOutcome(Form1.runOutcome());
            tavrel::EndByStop();
        });
        WatchSessionEnd(Form1);
        if (seams.windowBuilt) {
            seams.windowBuilt(Form1);
        }
        // Headless, a refused command line has nobody to wait for.
        if (!headless || Form1.exitCode() != TForm1::kExitCommandLineRefused) {
            Form1.show();
            QApplication::exec();
        }
        exitCode = Form1.exitCode();
        stopEntry = Form1.stopEntry();
        outcome = Form1.runOutcome();
    }
    if (seams.windowGone) {
        seams.windowGone();
    }
    return EndRun(exitCode, stopEntry, outcome, seams);
}
