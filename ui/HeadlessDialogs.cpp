#include "HeadlessDialogs.h"

#include <QGuiApplication>
#include <cstdio>

namespace {
void WriteLine(const QString& text) {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::fflush(stderr);
}
}  // namespace

void HeadlessDialogs::showMessage(QWidget* /*parent*/, const QString& text) {
    WriteLine(text);
}

UserDialogs::ErrorChoice HeadlessDialogs::showError(QWidget* /*parent*/, const QString& message) {
    WriteLine(QStringLiteral("Error: ") + message);
    return ErrorChoice::EndProgram;
}

bool HeadlessDialogs::platformIsHeadless() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}
