#include "PlainText.h"

#include <QCoreApplication>
#include <QLabel>

#include "ControlEscape.h"

void SetPlainText(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

std::unique_ptr<QMessageBox> MakePlainMessageBox(QMessageBox::Icon icon, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(icon, QCoreApplication::applicationName(), QString(),
                                             buttons, parent);
    // Before the text: a box guesses the format as the text is set.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    return box;
}

QString EscapedControls(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (!tavrel::HoldsControls({bytes.constData(), static_cast<std::size_t>(bytes.size())})) {
        return text;
    }
    return QString::fromStdString(
        tavrel::EscapeControls({bytes.constData(), static_cast<std::size_t>(bytes.size())}));
}
