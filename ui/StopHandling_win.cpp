// Stop requests reach the run through the event loop: the stop's event object wakes it.
#include <QWinEventNotifier>

#include "StopRequest.h"
#include "TForm1.h"

void TForm1::watchStopRequests() {
    const std::intptr_t handle = tavrel::StopWakeHandle();
    if (handle == 0) {
        return;
    }
    auto* notifier = new QWinEventNotifier(reinterpret_cast<Qt::HANDLE>(handle), this);
    // The event stays set: one wake-up is enough, and the stop is known from then on.
    connect(notifier, &QWinEventNotifier::activated, this, [this, notifier] {
        notifier->setEnabled(false);
        run_.stopRequested();
    });
}
