// The outcome on Linux: the systemd journal reads standard error, where ReportOutcome puts the
// outcome's line with its priority; there is no other log to tell.
#include "SystemLogReport.h"

void ReportToSystemLog(const RunOutcome&) noexcept {}
