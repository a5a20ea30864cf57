#include "NoFileKeyword.h"
#include "TForm1.h"
#include "ui_TForm1.h"

namespace {
constexpr int kTransferTick = 5;
constexpr int kTicksBeforeClose = 10;
}  // namespace

void TForm1::Timer1Timer() {
    if (ui->LbInfoIDHttp->text() != QLatin1String("ok")) {
        return;
    }
    ++iiCpt;
    if (iiCpt == kTransferTick) {
        // Exactly one transfer runs: neither changes the file label. Until it returns
        // successfully the run counts as failed.
        bool succeeded = false;
        FRunTransferStarted = true;
        try {
            if (!IsNoFileKeyword(ui->LbParam4->text())) {
                succeeded = UploadFileJson(FRunUrl, ui->LbParam2->text(), ui->LbParam3->text(),
                                           ui->LbParam4->text());
            }
            if (IsNoFileKeyword(ui->LbParam4->text())) {
                succeeded = HttpSend(FRunUrl, ui->LbParam3->text());
            }
        } catch (const std::exception& error) {
            // The error dialog shows it; the run's outcome keeps its words.
            FRunWords = FailureWords(error.what());
            throw;
        }
        FRunWords = FLastTransferWords;
        FExitCode = succeeded ? kExitSuccess : kExitTransferFailed;
        iiCptMax = iiCpt + kTicksBeforeClose;
    }
    if (iiCpt == iiCptMax) {
        closeItself();
    }
}
