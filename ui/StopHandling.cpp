// A run that is stopped still tells the truth: the stop is its outcome, with an entry.
#include <QCoreApplication>

#include "AnswerRules.h"
#include "StandardError.h"
#include "StopRequest.h"
#include "TForm1.h"
#include "ui_TForm1.h"

#ifdef _WIN32
#include <QWinEventNotifier>
#else
#include <QSocketNotifier>
#endif

void TForm1::watchStopRequests() {
    const std::intptr_t handle = tavrel::StopWakeHandle();
#ifdef _WIN32
    if (handle == 0) {
        return;
    }
    auto* notifier = new QWinEventNotifier(reinterpret_cast<Qt::HANDLE>(handle), this);
    // The event stays set: one wake-up is enough, and the stop is known from then on.
    connect(notifier, &QWinEventNotifier::activated, this, [this, notifier] {
        notifier->setEnabled(false);
        onStopRequested();
    });
#else
    if (handle < 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(static_cast<int>(handle), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
        // One wake-up is enough: what the signal asks is known from then on.
        notifier->setEnabled(false);
        onStopRequested();
    });
#endif
}

void TForm1::onStopRequested() {
    if (!tavrel::StopRequested() || FTransfersRunning > 0) {
        return;
    }
    finishStop();
}

TForm1::StopEntry TForm1::stopEntry() const {
    StopEntry entry;
    // The marker says the command line was accepted: a refused one writes nothing, stopped or not.
    entry.wanted = ui->LbInfoIDHttp->text() == QLatin1String("ok");
    entry.title = ui->LbParam3->text().toStdString();
    entry.phase =
        FRunTransferStarted ? tavrel::StopPhase::AfterTransfer : tavrel::StopPhase::BeforeTransfer;
    return entry;
}

void TForm1::finishStop() {
    // Reached again when the handler that was running returns (tests, whose stop's end returns).
    if (FStopFinished) {
        return;
    }
    FStopFinished = true;
    FStopped = true;
    const StopEntry entry = stopEntry();
    if (!tavrel::StopLogged()) {
        FStopWords = tavrel::FailureText(tavrel::MakeStopError(entry.phase).what());
    }
    if (!tavrel::StopLogged() && entry.wanted) {
        try {
            tavrel::TraceStop(entry.title, FStopWords);
        } catch (const std::exception& error) {
            tavrel::WriteStandardError(tavrel::LinePriority::Error,
                                       std::string("Error: ") + error.what());
        }
    }
    tavrel::NoteStopLogged();
    if (FExitCode != kExitCommandLineRefused) {
        FExitCode = kExitTransferFailed;
    }
    if (FStopEnd) {
        FStopEnd();
        return;
    }
    closeItself();
}

bool TForm1::runWaitsForItsTransfer() const {
    return ui->LbInfoIDHttp->text() == QLatin1String("ok") && iiCptMax == 0 && !FRunTransferStarted;
}

void TForm1::closeItself() {
    FClosingItself = true;
    close();
}
