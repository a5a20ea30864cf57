#include "Program.h"

#include <QApplication>
#include <QIcon>

#include "QtUserDialogs.h"
#include "TForm1.h"

int RunProgram(int argc, char* argv[], CommandLineReader readCommandLine) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ProjectTavrel"));
    QIcon icon;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(size), QSize(size, size));
    }
    QApplication::setWindowIcon(icon);

    // Qt has already taken its own options (-platform, -style, ...) out of the arguments.
    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();

    QtUserDialogs dialogs;
    TForm1 Form1(readCommandLine(arguments), dialogs);
    Form1.show();
    QApplication::exec();
    return Form1.exitCode();
}
