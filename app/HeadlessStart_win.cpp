// Windows has no display variables to ask: its window station says whether anyone sees it.
#include <windows.h>

#include <QtGlobal>

#include "HeadlessStart.h"

namespace {

// Whether the process's window station is the interactive one a person sees.
bool WindowStationIsVisible() {
    HWINSTA station = GetProcessWindowStation();
    USEROBJECTFLAGS flags{};
    if (station == nullptr ||
        !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr)) {
        // Unknown: keep the usual behaviour, a window.
        return true;
    }
    return (flags.dwFlags & WSF_VISIBLE) != 0;
}

}  // namespace

DisplaySurroundings ReadDisplaySurroundings() {
    DisplaySurroundings surroundings;
    surroundings.qtPlatform = qEnvironmentVariable("QT_QPA_PLATFORM");
    surroundings.x11Display = qEnvironmentVariable("DISPLAY");
    surroundings.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    surroundings.windows = true;
    surroundings.visibleWindowStation = WindowStationIsVisible();
    return surroundings;
}
