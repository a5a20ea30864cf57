#include <QFileInfo>

#include "NoFileKeyword.h"
#include "TForm1.h"
#include "UrlDisplay.h"
#include "ui_TForm1.h"

void TForm1::FormCreate() {
    iiCpt = 0;
    if (FArguments.size() < 3) {
        FExitCode = kExitCommandLineRefused;
        setWindowState(Qt::WindowNoState);
        showMessage(
            QString::fromUtf8("Erreur dans les paramètres - utilisation : ProjectTavrel "
                              "urlforsynchro messageinfo filetosend"));
        return;
    }
    FRunUrl = FArguments.at(0);
    setLabelText(ui->LbParam1, MaskUrlPassword(FArguments.at(0)));
    setLabelText(ui->LbParam3, FArguments.at(1));
    setLabelText(ui->LbParam4, FArguments.at(2));
    for (qsizetype ii = 2; ii < FArguments.size(); ++ii) {
        const QString& argument = FArguments.at(ii);
        if (!IsNoFileKeyword(argument) && !QFileInfo::exists(argument)) {
            FExitCode = kExitCommandLineRefused;
            showMessage(QStringLiteral("le fichier ") + argument +
                        QStringLiteral(" n'existe pas "));
            return;
        }
    }
    setLabelText(ui->LbInfoIDHttp, QStringLiteral("ok"));
}
