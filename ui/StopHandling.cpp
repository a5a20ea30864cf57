// Stop requests reach the run through the event loop.
#include "StopRequest.h"
#include "TForm1.h"

#ifdef _WIN32
#include <QWinEventNotifier>
#else
#include <QSocketNotifier>
#endif

void TForm1::watchStopRequests() {
    const std::intptr_t handle = tavrel::StopWakeHandle();
#ifdef _WIN32
    if (handle == 0) {
        return;
    }
    auto* notifier = new QWinEventNotifier(reinterpret_cast<Qt::HANDLE>(handle), this);
    // The event stays set: one wake-up is enough, and the stop is known from then on.
    connect(notifier, &QWinEventNotifier::activated, this, [this, notifier] {
        notifier->setEnabled(false);
        run_.stopRequested();
    });
#else
    if (handle < 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(static_cast<int>(handle), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
        // One wake-up is enough: what the signal asks is known from then on.
        notifier->setEnabled(false);
        run_.stopRequested();
    });
#endif
}
