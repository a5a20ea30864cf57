#include "PlainText.h"
#include "TForm1.h"
#include "ui_TForm1.h"

void TForm1::FormCreate() {
    iiCpt = 0;
    if (!FStartUp.complete) {
        FExitCode = kExitCommandLineRefused;
        setWindowState(Qt::WindowNoState);
        showMessage(FStartUp.refusal);
        return;
    }
    FRunUrl = FStartUp.url;
    // Shown only: the transfers take the URL as it came.
    setLabelText(ui->LbParam1, EscapedControls(FStartUp.shownUrl));
    setLabelText(ui->LbParam3, FStartUp.message);
    setLabelText(ui->LbParam4, FStartUp.file);
    if (!FStartUp.refusal.isEmpty()) {
        FExitCode = kExitCommandLineRefused;
        // It names the file argument as it came.
        showMessage(EscapedControls(FStartUp.refusal));
        return;
    }
    setLabelText(ui->LbInfoIDHttp, QStringLiteral("ok"));
}
