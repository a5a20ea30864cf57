#include "X11Display.h"

#ifdef TAVREL_HAVE_XCB
#include <xcb/xcb.h>
#endif

bool X11DisplayOpens(const QString& display) {
#ifdef TAVREL_HAVE_XCB
    xcb_connection_t* connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const bool opens = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return opens;
#else
    (void)display;
    return true;
#endif
}
