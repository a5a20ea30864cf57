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
    if (!run_.errorEscaped(message)) {
        return;
    }
    hearPendingClose();
    if (run_.over()) {
        return;
    }
    const bool endProgram =
        FDialogs.showError(this, message) == UserDialogs::ErrorChoice::EndProgram;
    run_.errorAnswered(endProgram, message);
}
