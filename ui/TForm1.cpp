#include "TForm1.h"

#include <QCloseEvent>
#include <QScreen>
#include <QTimer>

#include "AnswerRules.h"
#include "PlainText.h"
#include "StandardError.h"
#include "StopRequest.h"
#include "ui_TForm1.h"

namespace {
// The Upload JSON command's fixed target, set per deployment at build time.
const char* const kUploadJsonPath = "/catalogue-bien/api/catalogue-vo/vehicules/importerVehicules";
}  // namespace

TForm1::TForm1(StartUpParameters startUp, UserDialogs& dialogs, QWidget* parent)
    : TForm1(std::move(startUp), dialogs, {}, parent) {}

TForm1::TForm1(StartUpParameters startUp, UserDialogs& dialogs, std::function<void()> stopEnd,
               QWidget* parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::TForm1>()),
      FDialogs(dialogs),
      FStartUp(std::move(startUp)),
      Timer1(new QTimer(this)),
      FUploadJsonUrl(QStringLiteral("https://") + QStringLiteral(TAVREL_TEST_ENDPOINT_HOST) +
                     QLatin1String(kUploadJsonPath)),
      FUploadJsonSource(QStringLiteral(TAVREL_TEST_SOURCE_FILE)),
      FStopEnd(std::move(stopEnd)) {
    ui->setupUi(this);
    // The form's example URL until a complete command line replaces it: with an incomplete one
    // the Upload command sends whatever the labels hold, this URL included, as designed.
    FRunUrl = ui->LbParam1->text();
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

    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { runGuarded([this] { Timer1Timer(); }); });
    Timer1->start();
    watchStopRequests();

    runGuarded([this] { FormCreate(); });
}

TForm1::~TForm1() = default;

void TForm1::setUploadJsonTargetForTesting(QString url, QString sourceFile) {
    FUploadJsonUrl = std::move(url);
    FUploadJsonSource = std::move(sourceFile);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closed from outside (a person, taskkill, a window manager) before its transfer, the run
    // ends with an entry that says so, never silently.
    if (!FClosingItself && !FClosed && runWaitsForItsTransfer()) {
        FClosed = true;
        FExitCode = kExitTransferFailed;
        FStopped = true;
        FStopWords = tavrel::FailureText(
            tavrel::MakeStopError(tavrel::StopPhase::BeforeTransfer, "a close request").what());
        try {
            tavrel::TraceStop(ui->LbParam3->text().toStdString(), FStopWords);
        } catch (const std::exception& error) {
            tavrel::WriteStandardError(tavrel::LinePriority::Error,
                                       std::string("Error: ") + error.what());
        }
    }
    // Once closed, nothing may wait for a person any more: the program ends as soon as the
    // handler that is running returns, and no later tick counts on.
    FClosed = true;
    Timer1->stop();
    QWidget::closeEvent(event);
}

void TForm1::showEvent(QShowEvent* event) {
    if (!FCentred) {
        FCentred = true;
        if (const QScreen* s = screen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(s->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::showEvent(event);
}

void TForm1::showMessage(const QString& text) {
    if (FClosed) {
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
