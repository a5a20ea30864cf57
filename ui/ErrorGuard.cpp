#include <exception>

#include "PlainText.h"
#include "TForm1.h"

void TForm1::runGuarded(const std::function<void()>& handler) {
    QString message;
    try {
        handler();
        return;
    } catch (const std::exception& error) {
        // A failure's words may quote a path or a server's: shown, and said in the journal, with
        // its control bytes escaped.
        message = EscapedControls(QString::fromUtf8(error.what()));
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
