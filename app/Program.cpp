#include "Program.h"

#include <QApplication>
#include <QIcon>
#include <memory>

#include "CommandLine.h"
#include "HeadlessDialogs.h"
#include "HeadlessStart.h"
#include "HelpAndVersion.h"
#include "ProgramArguments.h"
#include "QtUserDialogs.h"
#include "SessionEnd.h"
#include "StopRequest.h"
#include "TForm1.h"

namespace {

// The icon in its six sizes, from the program's own resources.
QIcon ProgramIcon() {
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

}  // namespace

int RunProgram(int argc, char* argv[]) {
    // Help and version answer before anything else: no toolkit, no display, no log.
    if (const auto text = HelpOrVersionText(ProgramArguments(argc, argv))) {
        ShowHelpOrVersion(*text);
        return 0;
    }
    // From the first moment a stop is an outcome of the run, logged before the program ends.
    tavrel::TakeStopsAsOutcomes();
    SilenceToolkitNoise();
    ApplyHeadlessChoice(ChooseHeadless(ReadDisplaySurroundings()));

    // The toolkit sees the program name only, so that it takes none of the user's arguments
    // for its own options (-platform, -style, -reverse, ...). The platform comes from
    // QT_QPA_PLATFORM.
    const QStringList arguments = ProgramArguments(argc, argv);
    static int toolkitArgc = 1;
    static char* toolkitArgv[] = {argv[0], nullptr};
    QApplication app(toolkitArgc, toolkitArgv);
    QApplication::setApplicationName(QStringLiteral("ProjectTavrel"));
    QApplication::setWindowIcon(ProgramIcon());

    const bool headless = HeadlessDialogs::platformIsHeadless();
    std::unique_ptr<UserDialogs> dialogs;
    if (headless) {
        dialogs = std::make_unique<HeadlessDialogs>();
    } else {
        dialogs = std::make_unique<QtUserDialogs>();
    }
    TForm1 Form1(ReadCommandLine(arguments), *dialogs);
    Form1.setStopEnd([] { tavrel::EndByStop(); });
    WatchSessionEnd(Form1);
    // Headless, a refused command line has nobody to wait for.
    if (headless && Form1.exitCode() == TForm1::kExitCommandLineRefused) {
        return Form1.exitCode();
    }
    Form1.show();
    QApplication::exec();
    return Form1.exitCode();
}
