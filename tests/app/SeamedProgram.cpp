// The program, in a process of its own, with its moments under a test's control. Its arguments
// are the program's own (on Windows the program reads them from the command line itself); the
// stand-ins are named in TAVREL_TEST_SEAMS, separated by blanks:
//   tick-ms=N          the schedule's timer ticks every N ms instead of every second
//   read-piece-ms=N    each piece of the data file takes N ms more to read (a large file on a
//                      slow disk); says "reading" on standard error before the first
//   stuck-after-stop   once a stop came, the read never ends (a disk that hangs)
//   hold-window-gone-ms=N   waits N ms once the window has gone; says "window gone" first
//   hold-stops-closed-ms=N  waits N ms once a stop ends the process at once; says "stops
//                           closed" first
//   upload-at-tick=N   clicks Upload once the schedule has counted N ticks (0: at once)
//   ca-file=PATH       every request trusts this CA file instead of the system store
//   in-upload=WHAT     at the first progress report of the first Upload, WHAT comes from the
//                      event loop: "upload" (a nested Upload), "json" (Upload JSON, whose test
//                      file is not there) or "close" (a close from outside)
// Each Upload says "upload N reading" at its first progress report. Upload JSON never leaves
// loopback: it posts to a closed port, its test file absent.
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "HttpClient.h"
#include "JsonSourceReader.h"
#include "Program.h"
#include "StopRequest.h"
#include "TForm1.h"

namespace {

void Say(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::fflush(stderr);
}

std::function<void()> HoldFor(int ms, const char* what) {
    if (ms <= 0) {
        return {};
    }
    return [ms, what] {
        Say(what);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
}

}  // namespace

int main(int argc, char* argv[]) {
    int tickMs = 0;
    int readPieceMs = 0;
    bool stuckAfterStop = false;
    int holdWindowGoneMs = 0;
    int holdStopsClosedMs = 0;
    int uploadAtTick = -1;
    std::string inUpload;
    const char* named = std::getenv("TAVREL_TEST_SEAMS");
    std::istringstream seamsNamed(named != nullptr ? named : "");
    for (std::string seam; seamsNamed >> seam;) {
        const std::size_t equals = seam.find('=');
        const std::string name = seam.substr(0, equals);
        const int value = equals == std::string::npos ? 0 : std::atoi(seam.c_str() + equals + 1);
        if (name == "tick-ms") {
            tickMs = value;
        } else if (name == "read-piece-ms") {
            readPieceMs = value;
        } else if (name == "stuck-after-stop") {
            stuckAfterStop = true;
        } else if (name == "hold-window-gone-ms") {
            holdWindowGoneMs = value;
        } else if (name == "hold-stops-closed-ms") {
            holdStopsClosedMs = value;
        } else if (name == "upload-at-tick") {
            uploadAtTick = value;
        } else if (name == "ca-file") {
            tavrel::seams::SetTrustedCaFile(seam.substr(equals + 1));
        } else if (name == "in-upload") {
            inUpload = seam.substr(equals + 1);
        } else {
            std::fprintf(stderr, "unknown stand-in %s\n", seam.c_str());
            return 64;
        }
    }
    if (readPieceMs > 0 || stuckAfterStop) {
        tavrel::seams::SetBeforeEachRead([readPieceMs, stuckAfterStop, said = false]() mutable {
            if (!said) {
                Say("reading");
                said = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(readPieceMs));
            while (stuckAfterStop && tavrel::StopRequested()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }

    ProgramSeams seams;
    seams.windowBuilt = [tickMs, uploadAtTick, inUpload](TForm1& form) {
        if (tickMs > 0) {
            form.findChild<QTimer*>(QStringLiteral("Timer1"))->setInterval(tickMs);
        }
        form.setUploadJsonTargetForTesting(QStringLiteral("http://127.0.0.1:9/x"),
                                           QStringLiteral("absent-test-file.txt"));
        // As a person's: each from the event loop, never inside the handler that saw the moment.
        auto click = [&form](const char* name) {
            QMetaObject::invokeMethod(form.findChild<QPushButton*>(QLatin1String(name)),
                                      &QPushButton::click, Qt::QueuedConnection);
        };
        if (uploadAtTick == 0) {
            click("bUpload");
        } else if (uploadAtTick > 0) {
            QObject::connect(&form.run(), &Run::ticksChanged, &form,
                             [click, uploadAtTick](int ticks, int) {
                                 if (ticks == uploadAtTick) {
                                     click("bUpload");
                                 }
                             });
        }
        auto uploads = std::make_shared<int>(0);
        QObject::connect(&form.run(), &Run::uploadSizeKnown, &form,
                         [uploads](qint64) { ++*uploads; });
        auto said = std::make_shared<int>(0);
        QObject::connect(&form.run(), &Run::uploadRead, &form,
                         [&form, click, inUpload, uploads, said](TUploadStream*, qint64, qint64) {
                             if (*said >= *uploads) {
                                 return;
                             }
                             *said = *uploads;
                             const std::string line =
                                 "upload " + std::to_string(*uploads) + " reading";
                             Say(line.c_str());
                             if (*uploads != 1) {
                                 return;
                             }
                             if (inUpload == "upload") {
                                 click("bUpload");
                             } else if (inUpload == "json") {
                                 click("bUploadJSON");
                             } else if (inUpload == "close") {
                                 QMetaObject::invokeMethod(
                                     &form, [&form] { form.close(); }, Qt::QueuedConnection);
                             }
                         });
    };
    seams.windowGone = HoldFor(holdWindowGoneMs, "window gone");
    seams.stopsClosed = HoldFor(holdStopsClosedMs, "stops closed");

    return RunProgram(argc, argv, seams);
}
