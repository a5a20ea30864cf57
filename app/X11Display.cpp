#include "X11Display.h"

#ifdef TAVREL_HAVE_XCB
#include <xcb/xcb.h>
#endif

bool X11DisplayAnswers(const std::string& display) {
#ifdef TAVREL_HAVE_XCB
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool answers = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return answers;
#else
    (void)display;
    return true;
#endif
}
