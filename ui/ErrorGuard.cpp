#include <QCoreApplication>
#include <exception>

#include "TForm1.h"

void TForm1::runGuarded(const std::function<void()>& handler) {
    QString message;
    try {
        handler();
        return;
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    if (FClosed) {
        return;
    }
    if (FDialogs.showError(this, message) == UserDialogs::ErrorChoice::EndProgram) {
        if (FExitCode == kExitSuccess) {
            FExitCode = kExitTransferFailed;
        }
        FClosed = true;
        close();
        QCoreApplication::exit(FExitCode);
    }
}
