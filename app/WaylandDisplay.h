#pragma once

#include <string>

// Whether a Wayland compositor answers at `display` (the WAYLAND_DISPLAY variable's value: a
// socket name in XDG_RUNTIME_DIR, or a full path): connected to, it must answer a round trip.
// It waits as long as the compositor takes: run it through ProbeWithin.
bool WaylandDisplayAnswers(const std::string& display);
