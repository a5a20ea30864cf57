#include "QtUserDialogs.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

void QtUserDialogs::showMessage(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text, QMessageBox::Ok,
                    parent);
    box.exec();
}

UserDialogs::ErrorChoice QtUserDialogs::showError(QWidget* parent, const QString& message) {
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), message,
                    QMessageBox::NoButton, parent);
    QPushButton* ignore = box.addButton(QObject::tr("Ignore"), QMessageBox::AcceptRole);
    box.addButton(QObject::tr("End program"), QMessageBox::DestructiveRole);
    box.setDefaultButton(ignore);
    box.setEscapeButton(ignore);
    box.exec();
    return box.clickedButton() == ignore ? ErrorChoice::Ignore : ErrorChoice::EndProgram;
}
