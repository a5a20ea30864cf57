// Stop requests reach the run through the event loop: the signal handler's pipe wakes it.
#include <QSocketNotifier>

#include "StopRequest.h"
#include "TForm1.h"

void TForm1::watchStopRequests() {
    const std::intptr_t handle = tavrel::StopWakeHandle();
    if (handle < 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(static_cast<int>(handle), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
        // One wake-up is enough: what the signal asks is known from then on.
        notifier->setEnabled(false);
        run_.stopRequested();
    });
}
