#pragma once

#include <QString>

// Whether an X server answers at `display` (the DISPLAY variable's value), checked the way the
// toolkit itself would connect, so that a stale DISPLAY can be told from a live one before the
// toolkit aborts on it. Where the program is built without X support it answers true.
bool X11DisplayOpens(const QString& display);
