#include "SessionEnd.h"

#ifdef _WIN32
#include <windows.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include "StopRequest.h"
#include "TForm1.h"

namespace {

class SessionEndFilter : public QAbstractNativeEventFilter {
  public:
    explicit SessionEndFilter(TForm1& form) : form_(form) {}

    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_ENDSESSION && msg->wParam != 0) {
            tavrel::RequestStop("a log-off or shutdown");
            form_.onStopRequested();
        }
        return false;
    }

  private:
    TForm1& form_;
};

}  // namespace

void WatchSessionEnd(TForm1& form) {
    // Lives as long as the program: the filter must outlast every message.
    static SessionEndFilter* filter = nullptr;
    if (filter == nullptr) {
        filter = new SessionEndFilter(form);
        QCoreApplication::instance()->installNativeEventFilter(filter);
    }
}

#else

void WatchSessionEnd(TForm1&) {}

#endif
