#include "HeadlessStart.h"

#include <QtGlobal>

#include "StandardError.h"
#include "X11Display.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Windows: whether the process's window station is the interactive one a person sees.
bool WindowStationIsVisible() {
#ifdef _WIN32
    HWINSTA station = GetProcessWindowStation();
    USEROBJECTFLAGS flags{};
    if (station == nullptr ||
        !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) {
        // Unknown: keep the usual behaviour, a window.
        return true;
    }
    return (flags.dwFlags & WSF_VISIBLE) != 0;
#else
    return true;
#endif
}

}  // namespace

HeadlessChoice ChooseHeadless(const DisplaySurroundings& surroundings) {
    if (!surroundings.qtPlatform.isEmpty()) {
        return {};
    }
    if (surroundings.windows) {
        if (surroundings.visibleWindowStation) {
            return {};
        }
        return {QStringLiteral("offscreen"),
                QStringLiteral("No interactive desktop (a window station nobody sees): running "
                               "headless, as with QT_QPA_PLATFORM=offscreen; messages go to "
                               "standard error.")};
    }
    if (!surroundings.waylandDisplay.isEmpty()) {
        return {};
    }
    if (!surroundings.x11Display.isEmpty()) {
        if (surroundings.x11DisplayOpens) {
            return {};
        }
        return {QStringLiteral("offscreen"),
                QStringLiteral("The display DISPLAY=%1 cannot be opened: running headless, as "
                               "with QT_QPA_PLATFORM=offscreen; messages go to standard error.")
                    .arg(surroundings.x11Display)};
    }
    return {QStringLiteral("offscreen"),
            QStringLiteral("No display (neither DISPLAY nor WAYLAND_DISPLAY is set): running "
                           "headless, as with QT_QPA_PLATFORM=offscreen; messages go to standard "
                           "error.")};
}

DisplaySurroundings ReadDisplaySurroundings() {
    DisplaySurroundings surroundings;
    surroundings.qtPlatform = qEnvironmentVariable("QT_QPA_PLATFORM");
    surroundings.x11Display = qEnvironmentVariable("DISPLAY");
    surroundings.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (surroundings.qtPlatform.isEmpty() && surroundings.waylandDisplay.isEmpty() &&
        !surroundings.x11Display.isEmpty()) {
        surroundings.x11DisplayOpens = X11DisplayOpens(surroundings.x11Display);
    }
#ifdef _WIN32
    surroundings.windows = true;
#endif
    surroundings.visibleWindowStation = WindowStationIsVisible();
    return surroundings;
}

namespace {

QtMessageHandler previousHandler = nullptr;

tavrel::LinePriority PriorityOf(QtMsgType type) {
    switch (type) {
        case QtCriticalMsg:
        case QtFatalMsg:
            return tavrel::LinePriority::Error;
        case QtWarningMsg:
            return tavrel::LinePriority::Warning;
        case QtDebugMsg:
        case QtInfoMsg:
            break;
    }
    return tavrel::LinePriority::Info;
}

void DropToolkitNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith(u"QStandardPaths: XDG_RUNTIME_DIR not set")) {
        return;
    }
    // The journal ranks the toolkit's lines by their kind, as it does the program's own.
    if (tavrel::StandardErrorIsJournal()) {
        tavrel::WriteStandardError(PriorityOf(type),
                                   qFormatLogMessage(type, context, message).toStdString());
        return;
    }
    if (previousHandler != nullptr) {
        previousHandler(type, context, message);
    }
}

}  // namespace

void SilenceToolkitNoise() {
    previousHandler = qInstallMessageHandler(DropToolkitNoise);
}

void ApplyHeadlessChoice(const HeadlessChoice& choice) {
    if (choice.platform.isEmpty()) {
        return;
    }
    qputenv("QT_QPA_PLATFORM", choice.platform.toUtf8());
    tavrel::WriteStandardError(tavrel::LinePriority::Notice, choice.notice.toStdString());
}
