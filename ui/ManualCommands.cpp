#include "AnswerRules.h"
#include "TForm1.h"
#include "ui_TForm1.h"

namespace {
const char* const kSucceeded = "Successfully uploaded!";
const char* const kFailed = "Cannot upload file: \r\n";
}  // namespace

void TForm1::bUploadClick() {
    if (UploadFile(FRunUrl, ui->LbParam2->text(), ui->LbParam3->text(), ui->LbParam4->text())) {
        showMessage(QLatin1String(kSucceeded));
    } else {
        showMessage(QLatin1String(kFailed) + ErrMsg);
    }
}

void TForm1::bUploadJSONClick() {
    const QString aCmd = FUploadJsonUrl;
    const QString aSrc = FUploadJsonSource;
    const tavrel::TransferOutcome outcome = postJsonFile(aCmd, QStringLiteral("Test JSON"), aSrc);
    if (outcome.ok) {
        showMessage(QLatin1String(kSucceeded));
    } else {
        // The JSON post's own outcome, not what an earlier multipart upload left behind.
        showMessage(QLatin1String(kFailed) + QString::fromStdString(tavrel::SummaryLine(outcome)));
    }
}
