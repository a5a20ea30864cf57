#include <QCoreApplication>
#include <QThread>

#include "FormatSize.h"
#include "TForm1.h"
#include "ui_TForm1.h"

void TForm1::DoOnReadStream(TUploadStream* /*Sender*/, qint64 APos) {
    if (FTotSize == 0) {
        return;
    }
    setLabelText(ui->lbProgress, FormatSize(APos) + QLatin1Char('/') + FormatSize(FTotSize));
    const int percent = ProgressPercent(APos, FTotSize);

    // Step past the target and back so that a native bar draws the value at once instead of
    // animating towards it; at 100 % the maximum is raised for a moment to do the same.
    QProgressBar* bar = ui->pb;
    if (bar->maximum() > percent) {
        bar->setValue(percent + 1);
        bar->setValue(bar->value() - 1);
    } else {
        bar->setMaximum(bar->maximum() + 1);
        bar->setValue(bar->maximum());
        bar->setValue(bar->value() - 1);
        bar->setMaximum(bar->maximum() - 1);
    }

    QCoreApplication::processEvents();
    QThread::msleep(10);
}
