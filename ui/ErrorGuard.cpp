#include <QCoreApplication>
#include <exception>

#include "PlainText.h"
#include "StandardError.h"
#include "StopRequest.h"
#include "TForm1.h"

void TForm1::runGuarded(const std::function<void()>& handler) {
    QString message;
    bool failed = true;
    bool stopped = false;
    try {
        handler();
        failed = false;
    } catch (const tavrel::StopError& error) {
        // Its entry is written; the stop ends the run below.
        message = QString::fromUtf8(error.what());
        stopped = true;
    } catch (const std::exception& error) {
        // A failure's words may quote a path or a server's: shown, and said in the journal, with
        // its control bytes escaped.
        message = EscapedControls(QString::fromUtf8(error.what()));
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    // A stop that came during the handler ends the run now, whatever the handler ended with:
    // nobody is to be asked anything any more. The error still reaches standard error (a stop's
    // entry that a log refused says why).
    if (tavrel::StopRequested() && FTransfersRunning == 0) {
        if (failed && !stopped) {
            tavrel::WriteStandardError(tavrel::LinePriority::Error,
                                       "Error: " + message.toStdString());
        }
        finishStop();
        return;
    }
    if (!failed || FClosed) {
        return;
    }
    if (FDialogs.showError(this, message) == UserDialogs::ErrorChoice::EndProgram) {
        // Ended here, the run fails by this error, unless its transfer had failed already.
        if (FExitCode == kExitSuccess || FRunWords.empty()) {
            FRunWords = FollowedBy(FRunWords, FailureWords(message.toStdString()));
        }
        if (FExitCode == kExitSuccess) {
            FExitCode = kExitTransferFailed;
        }
        FClosed = true;
        closeItself();
        QCoreApplication::exit(FExitCode);
    }
}
