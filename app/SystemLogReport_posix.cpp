// The outcome on Linux: a line in the systemd journal when standard error is the journal's
// stream, so that journalctl -p err lists the failed runs. Elsewhere standard error stays as it
// was.
#include "SystemLogReport.h"

void ReportOutcome(const RunOutcome& outcome) noexcept {
    try {
        if (!tavrel::StandardErrorIsJournal()) {
            return;
        }
        tavrel::WriteStandardError(OutcomePriority(outcome.kind), JournalText(outcome));
    } catch (...) {
        // Never a failure of the run.
    }
}
