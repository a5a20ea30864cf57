#include "SessionEnd.h"

#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include "Run.h"
#include "StopRequest.h"

namespace {

class SessionEndFilter : public QAbstractNativeEventFilter {
  public:
    explicit SessionEndFilter(Run& run) : run_(run) {}

    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_ENDSESSION && msg->wParam != 0) {
            tavrel::RequestStop("a log-off or shutdown");
            run_.stopRequested();
        }
        return false;
    }

  private:
    Run& run_;
};

}  // namespace

void WatchSessionEnd(Run& run) {
    // Lives as long as the program: the filter must outlast every message.
    static SessionEndFilter* filter = nullptr;
    if (filter == nullptr) {
        filter = new SessionEndFilter(run);
        QCoreApplication::instance()->installNativeEventFilter(filter);
    }
}
