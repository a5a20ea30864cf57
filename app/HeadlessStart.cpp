/*
 * Decides whether the toolkit needs a platform chosen for it, and says so where there is a notice.
 * ChooseHeadless only reasons on the surroundings it is given and returns a HeadlessChoice;
 * ApplyHeadlessChoice puts its platform in the environment, which has to happen before the toolkit
 * starts, and ReportToolkitFallback looks afterwards at the platform really loaded. Apart from
 * that, a message handler filters the toolkit's own lines and hands the rest to the journal or to
 * the handler installed before.
 */
#include "HeadlessStart.h"

#include <QGuiApplication>
#include <QStringList>
#include <QtGlobal>
#include <string>

#include "StandardError.h"
#include "SystemLogReport.h"

namespace {

const QString kHeadless = QStringLiteral(
    "running headless, as with QT_QPA_PLATFORM=offscreen; messages go to standard error.");

// "DISPLAY=:10", with why it is no use when it did not answer in time.
QString Named(const char* variable, const QString& value, ProbeAnswer answer) {
    QString text = QLatin1String(variable) + QLatin1Char('=') + value;
    if (answer == ProbeAnswer::NoAnswerInTime) {
        // The bound is cut to whole seconds: 2000 ms reads as 2 s, and 2500 ms would too.
        text +=
            QStringLiteral(" (no answer within %1 s)")
                .arg(std::chrono::duration_cast<std::chrono::seconds>(kDisplayAnswerBound).count());
    }
    return text;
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
        return {
            QStringLiteral("offscreen"),
            QStringLiteral("No interactive desktop (a window station nobody sees): ") + kHeadless,
            {}};
    }
    const bool hasX11 = !surroundings.x11Display.isEmpty();
    const bool hasWayland = !surroundings.waylandDisplay.isEmpty();
    if (!hasX11 && !hasWayland) {
        return {
            QStringLiteral("offscreen"),
            QStringLiteral("No display (neither DISPLAY nor WAYLAND_DISPLAY is set): ") + kHeadless,
            {}};
    }
    // Both answers start out as Yes, so the has tests keep a display that was not named from
    // counting as one that answered.
    const bool x11 = hasX11 && surroundings.x11Answer == ProbeAnswer::Yes;
    const bool wayland = hasWayland && surroundings.waylandAnswer == ProbeAnswer::Yes;
    if (x11 && (wayland || !hasWayland)) {
        return {};
    }
    if (x11) {
        // The toolkit would try the stale Wayland first, and may hang there.
        return {QStringLiteral("xcb"), {}, {}};
    }
    if (wayland) {
        // The toolkit tries the list in order, so offscreen is used only if wayland fails to load;
        // the notice waits in fallbackNotice until that is known.
        return {
            QStringLiteral("wayland;offscreen"),
            {},
            QStringLiteral("The display %1 answers, but this Qt has no Wayland platform "
                           "plugin: ")
                    .arg(Named("WAYLAND_DISPLAY", surroundings.waylandDisplay, ProbeAnswer::Yes)) +
                kHeadless};
    }
    // A stop came while the servers were asked: the run ends at once, and its entry says why.
    if ((hasX11 && surroundings.x11Answer == ProbeAnswer::Stopped) ||
        (hasWayland && surroundings.waylandAnswer == ProbeAnswer::Stopped)) {
        return {QStringLiteral("offscreen"), {}, {}};
    }
    QStringList named;
    if (hasX11) {
        named << Named("DISPLAY", surroundings.x11Display, surroundings.x11Answer);
    }
    if (hasWayland) {
        named << Named("WAYLAND_DISPLAY", surroundings.waylandDisplay, surroundings.waylandAnswer);
    }
    // At least one name is in the list here, as the case with neither set returned above. With a
    // silent DISPLAY=:10 alone, the notice starts "The display DISPLAY=:10 (no answer within 2 s)
    // cannot be opened".
    const QString subject = named.size() == 1
                                ? QStringLiteral("The display ") + named.front()
                                : QStringLiteral("The displays ") + named.join(u" and ");
    return {QStringLiteral("offscreen"),
            subject + QStringLiteral(" cannot be opened: ") + kHeadless,
            {}};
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
    // The program's own notice says it better, once the toolkit has fallen back.
    if (type == QtWarningMsg &&
        message.startsWith(u"Could not find the Qt platform plugin \"wayland\"")) {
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
    // To be called once: a second call would get DropToolkitNoise back as the previous handler,
    // which would then call itself without end.
    previousHandler = qInstallMessageHandler(DropToolkitNoise);
}

void ApplyHeadlessChoice(const HeadlessChoice& choice) {
    if (choice.platform.isEmpty()) {
        return;
    }
    // Overrides no choice of the user's: ChooseHeadless names a platform only when qtPlatform was
    // empty.
    qputenv("QT_QPA_PLATFORM", choice.platform.toUtf8());
    if (!choice.notice.isEmpty()) {
        SayNotice(choice.notice.toStdString());
    }
}

void ReportToolkitFallback(const HeadlessChoice& choice) {
    // Needs the toolkit's application object to exist, as the platform in use is known only then.
    if (choice.fallbackNotice.isEmpty() ||
        QGuiApplication::platformName() != QLatin1String("offscreen")) {
        return;
    }
    SayNotice(choice.fallbackNotice.toStdString());
}
