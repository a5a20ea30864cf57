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
    if (UploadFileJson(aCmd, aSrc, QStringLiteral("Test JSON"), aSrc)) {
        showMessage(QLatin1String(kSucceeded));
    } else {
        // The JSON post's own outcome, not what an earlier multipart upload left behind.
        showMessage(QLatin1String(kFailed) + ui->Edit1->text());
    }
}
