// Only Windows tells a window of a log-off; elsewhere the session's end comes as a signal.
#include "SessionEnd.h"

void WatchSessionEnd(Run&) {}
