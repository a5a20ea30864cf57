#include "TForm1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "PlainText.h"
#include "ui_TForm1.h"

namespace {

TransferCalls& TheNetwork() {
    static NetworkTransfers network;
    return network;
}

std::unique_ptr<Run> OwnRun(StartUpParameters startUp, std::function<void()> stopEnd) {
    auto run = std::make_unique<Run>(std::move(startUp), TheNetwork());
    run->setStopEnd(std::move(stopEnd));
    return run;
}

}  // namespace

TForm1::TForm1(Run& run, UserDialogs& dialogs, QWidget* parent)
    : TForm1(nullptr, &run, dialogs, parent) {}

TForm1::TForm1(StartUpParameters startUp, UserDialogs& dialogs, QWidget* parent)
    : TForm1(std::move(startUp), dialogs, {}, parent) {}

TForm1::TForm1(StartUpParameters startUp, UserDialogs& dialogs, std::function<void()> stopEnd,
               QWidget* parent)
    : TForm1(OwnRun(std::move(startUp), std::move(stopEnd)), nullptr, dialogs, parent) {}

TForm1::TForm1(std::unique_ptr<Run> own, Run* run, UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent),
      ownRun_(std::move(own)),
      run_(run != nullptr ? *run : *ownRun_),
      ui(std::make_unique<Ui::TForm1>()),
      FDialogs(dialogs),
      Timer1(new QTimer(this)) {
    ui->setupUi(this);
    // Labels size themselves to their text from the start, whatever the platform's fonts, and
    // show it as plain text from then on.
    for (QLabel* label : findChildren<QLabel*>()) {
        setLabelText(label, label->text());
    }
    // Where the platform's font is wider than the design's, keep the progress text clear of
    // its caption.
    const int clear = ui->lbProgressCap->geometry().right() + 6;
    if (ui->lbProgress->x() < clear) {
        ui->lbProgress->move(clear, ui->lbProgress->y());
    }

    connect(ui->bUpload, &QPushButton::clicked, this,
            [this] { runGuarded([this] { bUploadClick(); }); });
    connect(ui->bUploadJSON, &QPushButton::clicked, this,
            [this] { runGuarded([this] { bUploadJSONClick(); }); });
    connectRun();

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { runGuarded([this] { Timer1Timer(); }); });
    Timer1->start();
    watchStopRequests();

    runGuarded([this] { FormCreate(); });
}

TForm1::~TForm1() {
    // The run may outlive its window: it says nothing more to it.
    run_.disconnect(this);
}

void TForm1::connectRun() {
    connect(&run_, &Run::parametersShown, this,
            [this](const QString& url, const QString& fieldName, const QString& message,
                   const QString& file) {
                setLabelText(ui->LbParam1, url);
                setLabelText(ui->LbParam2, fieldName);
                setLabelText(ui->LbParam3, message);
                setLabelText(ui->LbParam4, file);
            });
    connect(&run_, &Run::armed, this,
            [this](const QString& marker) { setLabelText(ui->LbInfoIDHttp, marker); });
    connect(&run_, &Run::fieldNameChanged, this,
            [this](const QString& fieldName) { setLabelText(ui->LbParam2, fieldName); });
    connect(&run_, &Run::ticksChanged, this, [this](int ticks, int closingTick) {
        iiCpt = ticks;
        iiCptMax = closingTick;
    });
    connect(&run_, &Run::sourceShown, this, [this](const tavrel::JsonSource& source) {
        // The view shares the body and its line index; it decodes only what it shows.
        ui->Memo1->setLines(source.body, source.lines);
    });
    connect(&run_, &Run::jsonAnswered, this,
            [this](const QString& summary) { ui->Edit1->setText(summary); });
    connect(&run_, &Run::uploadSizeKnown, this, [this](qint64 total) { FTotSize = total; });
    // A nested upload, started from a click during a progress report, changes FTotSize; each
    // report puts this upload's own total back first.
    connect(&run_, &Run::uploadRead, this,
            [this](TUploadStream* stream, qint64 position, qint64 total) {
                FTotSize = total;
                DoOnReadStream(stream, position);
            });
    connect(&run_, &Run::uploadAnswered, this,
            [this](const QString& body) { setLabelText(ui->Label1, body); });
    connect(&run_, &Run::uploadFailed, this, [this](const QString& error) { ErrMsg = error; });
    connect(&run_, &Run::tellUser, this, [this](const QString& text) { showMessage(text); });
    connect(&run_, &Run::commandLineRefused, this, [this](const QString& text) {
        hearPendingClose();
        if (!run_.over()) {
            FDialogs.showRefusal(this, text);
        }
    });
    connect(&run_, &Run::windowMustClose, this, [this] { closeForTheRun(); });
}

void TForm1::FormCreate() {
    if (!run_.parameters().complete) {
        setWindowState(Qt::WindowNoState);
    }
    run_.start();
}

void TForm1::Timer1Timer() {
    run_.tick();
}

void TForm1::bUploadClick() {
    run_.uploadClicked();
}

void TForm1::bUploadJSONClick() {
    run_.uploadJsonClicked();
}

bool TForm1::HttpSend(const QString& AURL, const QString& AMessage) {
    return run_.HttpSend(AURL, AMessage);
}

bool TForm1::UploadFileJson(const QString& AURL, const QString& AFieldName, const QString& AMessage,
                            const QString& ASrcFileName) {
    return run_.UploadFileJson(AURL, AFieldName, AMessage, ASrcFileName);
}

bool TForm1::UploadFile(const QString& AURL, const QString& AFieldName, const QString& AMessage,
                        const QString& ASrcFileName) {
    return run_.UploadFile(AURL, AFieldName, AMessage, ASrcFileName);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The window closes in every state; the run decides what the close means.
    run_.closeRequested();
    Timer1->stop();
    QWidget::closeEvent(event);
}

void TForm1::closeForTheRun() {
    Timer1->stop();
    // Nobody is to be asked anything any more: a box open now, nested in the work in progress,
    // is dismissed, and the work unwinds.
    for (QDialog* dialog : findChildren<QDialog*>()) {
        if (dialog->isVisible()) {
            dialog->reject();
        }
    }
    if (isVisible()) {
        close();
    }
}

void TForm1::showEvent(QShowEvent* event) {
    // Placed once, in the middle of the screen; a window larger than the screen keeps its
    // top-left corner on it, where its title bar and first controls are.
    if (!testAttribute(Qt::WA_Moved)) {
        if (const QScreen* s = screen()) {
            const QRect available = s->availableGeometry();
            QRect frame = frameGeometry();
            frame.moveCenter(available.center());
            frame.moveLeft(std::max(frame.left(), available.left()));
            frame.moveTop(std::max(frame.top(), available.top()));
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}

void TForm1::hearPendingClose() {
    // A close that came while a transfer kept the window busy is still queued: heard now, before
    // a box blocks the window (the toolkit drops a close for a blocked window). On X11 the
    // window manager's close counts as user input, so every event waiting goes through here,
    // as at a progress report.
    QCoreApplication::processEvents();
}

void TForm1::showMessage(const QString& text) {
    hearPendingClose();
    if (run_.over()) {
        return;
    }
    FDialogs.showMessage(this, text);
}

void TForm1::setLabelText(QLabel* label, const QString& text) {
    // Labels size themselves to their text; a right-aligned one keeps its right edge.
    const int right = label->geometry().right();
    SetPlainText(label, text);
    label->adjustSize();
    if (label->alignment() & Qt::AlignRight) {
        label->move(right - label->width() + 1, label->y());
    }
}
