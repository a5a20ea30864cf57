#include "HeadlessStart.h"

#include <QtGlobal>
#include <cstdio>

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
    if (!surroundings.x11Display.isEmpty() || !surroundings.waylandDisplay.isEmpty()) {
        return {};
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
#ifdef _WIN32
    surroundings.windows = true;
#endif
    surroundings.visibleWindowStation = WindowStationIsVisible();
    return surroundings;
}

void ApplyHeadlessChoice(const HeadlessChoice& choice) {
    if (choice.platform.isEmpty()) {
        return;
    }
    qputenv("QT_QPA_PLATFORM", choice.platform.toUtf8());
    std::fprintf(stderr, "%s\n", choice.notice.toUtf8().constData());
    std::fflush(stderr);
}
