#pragma once

#include <string>

// Whether an X server answers at `display` (the DISPLAY variable's value), asked the way the
// toolkit itself connects, so that a stale DISPLAY can be told from a live one before the
// toolkit aborts on it. It waits as long as the server takes: run it through ProbeWithin.
bool X11DisplayAnswers(const std::string& display);
