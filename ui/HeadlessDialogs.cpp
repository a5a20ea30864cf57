#include "HeadlessDialogs.h"

#include <QGuiApplication>

#include "StandardError.h"

namespace {
void WriteLine(tavrel::LinePriority priority, const QString& text) {
    tavrel::WriteStandardError(priority, text.toStdString());
}
}  // namespace

void HeadlessDialogs::showMessage(QWidget* /*parent*/, const QString& text) {
    WriteLine(tavrel::LinePriority::Notice, text);
}

UserDialogs::ErrorChoice HeadlessDialogs::showError(QWidget* /*parent*/, const QString& message) {
    WriteLine(tavrel::LinePriority::Error, QStringLiteral("Error: ") + message);
    return ErrorChoice::EndProgram;
}

bool HeadlessDialogs::platformIsHeadless() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}
