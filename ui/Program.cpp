#include "Program.h"

#include <QApplication>
#include <QIcon>
#include <memory>

#include "HeadlessDialogs.h"
#include "QtUserDialogs.h"
#include "TForm1.h"

#ifdef _WIN32
#include <windows.h>
// windows.h must come first.
#include <shellapi.h>
#endif

namespace {

// The arguments as the user gave them, program name excluded. On Windows they are read from
// the wide command line, so that every file name survives whatever the code page.
QStringList ProgramArguments(int argc, char* argv[]) {
    QStringList arguments;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) {
            arguments << QString::fromWCharArray(wide[i]);
        }
        LocalFree(wide);
    }
#else
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
#endif
    return arguments;
}

}  // namespace

int RunProgram(int argc, char* argv[], CommandLineReader readCommandLine) {
    // The toolkit sees the program name only, so that it takes none of the user's arguments
    // for its own options (-platform, -style, -reverse, ...). The platform comes from
    // QT_QPA_PLATFORM.
    const QStringList arguments = ProgramArguments(argc, argv);
    static int toolkitArgc = 1;
    static char* toolkitArgv[] = {argv[0], nullptr};
    QApplication app(toolkitArgc, toolkitArgv);
    QApplication::setApplicationName(QStringLiteral("ProjectTavrel"));
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    }
    QApplication::setWindowIcon(icon);

    const bool headless = HeadlessDialogs::platformIsHeadless();
    std::unique_ptr<UserDialogs> dialogs;
    if (headless) {
        dialogs = std::make_unique<HeadlessDialogs>();
    } else {
        dialogs = std::make_unique<QtUserDialogs>();
    }
    TForm1 Form1(readCommandLine(arguments), *dialogs);
    // Headless, a refused command line has nobody to wait for.
    if (headless && Form1.exitCode() == TForm1::kExitCommandLineRefused) {
        return Form1.exitCode();
    }
    Form1.show();
    QApplication::exec();
    return Form1.exitCode();
}
