#include "QtUserDialogs.h"

#include <QPushButton>

#include "PlainText.h"

void QtUserDialogs::showMessage(QWidget* parent, const QString& text) {
    const auto box = MakePlainMessageBox(QMessageBox::NoIcon, text, QMessageBox::Ok, parent);
    box->exec();
}

UserDialogs::ErrorChoice QtUserDialogs::showError(QWidget* parent, const QString& message) {
    const auto box =
        MakePlainMessageBox(QMessageBox::Critical, message, QMessageBox::NoButton, parent);
    QPushButton* ignore = box->addButton(QObject::tr("Ignore"), QMessageBox::AcceptRole);
    box->addButton(QObject::tr("End program"), QMessageBox::DestructiveRole);
    box->setDefaultButton(ignore);
    box->setEscapeButton(ignore);
    box->exec();
    return box->clickedButton() == ignore ? ErrorChoice::Ignore : ErrorChoice::EndProgram;
}
