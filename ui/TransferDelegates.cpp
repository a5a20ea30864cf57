// The transfers as the window runs them: each calls its transfer and shows the outcome.
#include "AnswerRules.h"
#include "JsonFilePost.h"
#include "MultipartUpload.h"
#include "NotificationRequest.h"
#include "ShownAnswer.h"
#include "TForm1.h"
#include "ui_TForm1.h"

namespace {

// Counts a transfer under way for as long as it runs, however it ends: a stop request that
// comes meanwhile is left to the transfer, which abandons its work and logs the stop.
class TransferUnderWay {
  public:
    explicit TransferUnderWay(int& count) : count_(count) { ++count_; }
    ~TransferUnderWay() { --count_; }
    TransferUnderWay(const TransferUnderWay&) = delete;
    TransferUnderWay& operator=(const TransferUnderWay&) = delete;

  private:
    int& count_;
};

}  // namespace

bool TForm1::HttpSend(const QString& AURL, const QString& AMessage) {
    const TransferUnderWay underWay(FTransfersRunning);
    const tavrel::TransferOutcome outcome = tavrel::SendNotification({AURL, AMessage});
    FLastTransferWords = NotificationWords(outcome);
    return outcome.ok;
}

bool TForm1::UploadFileJson(const QString& AURL, const QString& /*AFieldName*/,
                            const QString& AMessage, const QString& ASrcFileName) {
    return postJsonFile(AURL, AMessage, ASrcFileName).ok;
}

tavrel::TransferOutcome TForm1::postJsonFile(const QString& AURL, const QString& AMessage,
                                             const QString& ASrcFileName) {
    tavrel::JsonPostDisplay display;
    display.sourceRead = [this, &ASrcFileName](const tavrel::JsonSource& source) {
        // Intended: the next Upload sends this text as its form field name.
        setLabelText(ui->LbParam2, ASrcFileName + QStringLiteral(" - ") +
                                       QString::number(source.linesTextLength));
        // The view shares the body and its line index; it decodes only what it shows.
        ui->Memo1->setLines(source.body, source.lines);
    };
    display.answered = [this](const tavrel::TransferOutcome& outcome) {
        ui->Edit1->setText(QString::fromStdString(tavrel::SummaryLine(outcome)));
    };
    const TransferUnderWay underWay(FTransfersRunning);
    tavrel::TransferOutcome outcome = tavrel::PostJsonFile({AURL, AMessage, ASrcFileName}, display);
    FLastTransferWords = JsonPostWords(outcome);
    return outcome;
}

bool TForm1::UploadFile(const QString& AURL, const QString& AFieldName, const QString& AMessage,
                        const QString& ASrcFileName) {
    tavrel::UploadProgress progress;
    progress.sizeKnown = [this](qint64 total) { FTotSize = total; };
    // A nested upload, started from a click during a progress report, changes FTotSize;
    // each report puts this upload's own total back first.
    progress.blockRead = [this](TUploadStream* stream, qint64 position, qint64 total) {
        FTotSize = total;
        DoOnReadStream(stream, position);
    };
    tavrel::TransferOutcome outcome;
    try {
        const TransferUnderWay underWay(FTransfersRunning);
        outcome = tavrel::UploadMultipart({AURL, AFieldName, AMessage, ASrcFileName}, progress);
    } catch (...) {
        setLabelText(ui->Label1, QString());
        throw;
    }
    if (!outcome.ok) {
        ErrMsg = QString::fromStdString(outcome.error);
    }
    // A screenful, escaped: the daily log has the whole answer as it came.
    setLabelText(ui->Label1, QString::fromStdString(tavrel::ShownAnswer(outcome.body)));
    return outcome.ok;
}
