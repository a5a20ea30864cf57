#pragma once

class Run;

// On Windows, a log-off or shutdown reaches the window as WM_ENDSESSION, and the process may be
// ended as soon as that message is handled: it is taken as a stop request and the stop is
// logged at once. Elsewhere this does nothing.
void WatchSessionEnd(Run& run);
