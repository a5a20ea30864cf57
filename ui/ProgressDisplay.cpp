#include "ProgressDisplay.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QStringList>
#include <QThread>
#include <algorithm>

#include "FormatSize.h"
#include "PlainText.h"
#include "ProgressDisplayGlyphs.h"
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

QString ProgressText(qint64 position, qint64 total) {
    // The total's half is the same at every report of an upload.
    static qint64 shownTotal = -1;
    static QLocale shownIn;
    static QString totalText;
    const QLocale locale;
    if (total != shownTotal || locale != shownIn) {
        totalText = QLatin1Char('/') + FormatSize(total, locale);
        shownTotal = total;
        shownIn = locale;
    }
    return FormatSize(position, locale) + totalText;
}

void ShowProgressText(QLabel* label, qint64 position, qint64 total) {
    // The label and total it was last sized for.
    static QPointer<QLabel> sizedLabel;
    static qint64 sizedFor = -1;
    if (label != sizedLabel || total != sizedFor) {
        // The widest text of each unit the reports can reach, the total's own included. Of a
        // fixed size, the label asks nothing of the window when its text changes; filled with
        // the window's colour, it hides what is behind it, which a new text then leaves
        // unpainted.
        label->setAutoFillBackground(true);
        QSize fits;
        QStringList samples;
        for (const qint64 widest : {qint64{1023}, qint64{1048575}, qint64{1073741823}, total}) {
            samples.push_back(ProgressText(std::min(widest, total), total));
            SetPlainText(label, samples.back());
            fits = fits.expandedTo(label->sizeHint());
        }
        label->setFixedSize(fits);
        // The glyphs are proven on the widest texts and on every digit.
        samples.push_back(ProgressText(987, total));
        samples.push_back(ProgressText(654, total));
        static QPointer<ProgressGlyphs> glyphs;
        if (!glyphs || glyphs->parent() != label) {
            glyphs = new ProgressGlyphs(label);
        }
        glyphs->Attach(samples);
        sizedLabel = label;
        sizedFor = total;
    }
    const QString text = ProgressText(position, total);
    if (label->text() != text) {
        SetPlainText(label, text);
    }
}

void ShowProgressBar(QProgressBar* bar, int percent) {
    // Qt draws a new value as it is, with no animation to defeat; 100 % or more leaves the bar
    // full at its maximum. The bar is painted with the text when events are handled, not in a
    // paint of its own as setValue would do.
    const int target = std::min(percent, bar->maximum());
    // Filled with the window's colour, as the label is: the window behind it is not repainted.
    if (!bar->autoFillBackground()) {
        bar->setAutoFillBackground(true);
    }
    if (bar->value() != target) {
        bar->setUpdatesEnabled(false);
        bar->setValue(target);
        bar->setUpdatesEnabled(true);
    }
}

void TForm1::DoOnReadStream(TUploadStream* /*Sender*/, qint64 APos) {
    if (FTotSize == 0) {
        return;
    }
    ShowProgressText(ui->lbProgress, APos, FTotSize);
    ShowProgressBar(ui->pb, ProgressPercent(APos, FTotSize));

    QCoreApplication::processEvents();
    if (Pause()) {
        Pause()(kPauseMs);
    } else {
        QThread::msleep(kPauseMs);
    }
}
