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

void HeadlessDialogs::showRefusal(QWidget* /*parent*/, const QString& /*text*/) {}

UserDialogs::ErrorChoice HeadlessDialogs::showError(QWidget* /*parent*/,
                                                    const QString& /*message*/) {
    return ErrorChoice::EndProgram;
}

bool HeadlessDialogs::platformIsHeadless() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}
