#include <QCoreApplication>
#include <QThread>
#include <algorithm>

#include "FormatSize.h"
#include "ProgressDisplay.h"
#include "TForm1.h"
#include "ui_TForm1.h"

namespace {

constexpr int kPauseMs = 10;

std::function<void(int)>& Pause() {
    static std::function<void(int)> pause;
    return pause;
}

}  // namespace

namespace tavrel::seams {

void SetProgressPause(std::function<void(int milliseconds)> pause) {
    Pause() = std::move(pause);
}

}  // namespace tavrel::seams

void TForm1::DoOnReadStream(TUploadStream* /*Sender*/, qint64 APos) {
    if (FTotSize == 0) {
        return;
    }
    setLabelText(ui->lbProgress, FormatSize(APos) + QLatin1Char('/') + FormatSize(FTotSize));
    const int percent = ProgressPercent(APos, FTotSize);

    // Qt draws a new value as it is, with no animation to defeat; 100 % or more leaves the bar
    // full at its maximum. The bar is painted with the text when events are handled below,
    // not in a paint of its own as setValue would do.
    QProgressBar* bar = ui->pb;
    const int target = std::min(percent, bar->maximum());
    if (bar->value() != target) {
        bar->setUpdatesEnabled(false);
        bar->setValue(target);
        bar->setUpdatesEnabled(true);
    }

    QCoreApplication::processEvents();
    if (Pause()) {
        Pause()(kPauseMs);
    } else {
        QThread::msleep(kPauseMs);
    }
}
