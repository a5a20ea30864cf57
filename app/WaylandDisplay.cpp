#include "WaylandDisplay.h"

#include <wayland-client.h>

bool WaylandDisplayAnswers(const std::string& display) {
    wl_display* connection = wl_display_connect(display.c_str());
    if (connection == nullptr) {
        return false;
    }
    const bool answers = wl_display_roundtrip(connection) >= 0;
    wl_display_disconnect(connection);
    return answers;
}
