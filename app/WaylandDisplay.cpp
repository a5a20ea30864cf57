#include "WaylandDisplay.h"

#ifdef TAVREL_HAVE_WAYLAND
#include <wayland-client.h>
#endif

bool WaylandDisplayAnswers(const std::string& display) {
#ifdef TAVREL_HAVE_WAYLAND
    wl_display* connection = wl_display_connect(display.c_str());
    if (connection == nullptr) {
        return false;
    }
    const bool answers = wl_display_roundtrip(connection) >= 0;
    wl_display_disconnect(connection);
    return answers;
#else
    (void)display;
    return false;
#endif
}
