#include "BenchChild.h"

#include <QApplication>
#include <QFileInfo>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchCommon.h"
#include "CommandLine.h"
#include "ProgressDisplay.h"
#include "TForm1.h"
#include "UserDialogs.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Nobody can answer a dialog here; an error dialog would mean the run is not what we measure.
class SilentDialogs : public UserDialogs {
  public:
    void showMessage(QWidget* /*parent*/, const QString& /*text*/) override {}
    ErrorChoice showError(QWidget* /*parent*/, const QString& message) override {
        std::fprintf(stderr, "error dialog: %s\n", message.toLocal8Bit().constData());
        failed = true;
        return ErrorChoice::Ignore;
    }
    bool failed = false;
};

void paint(QWidget& widget) {
    const QPixmap shot = widget.grab();
    if (shot.isNull()) {
        throw std::runtime_error("the window could not be painted");
    }
}

// What any work that goes through memory pays after a 10 ms pause on this machine: a walk
// through 256 KB in an order no prefetcher can guess, each walk after a real pause, then the
// same walks back to back. A report's code and data come back from memory the same way, so
// this is the floor its cost after a pause is judged against.
struct MachineFloor {
    double afterPauseUs = 0;  // median
    double backToBackUs = 0;  // median
};

MachineFloor measureMachineFloor(long count) {
    constexpr std::size_t kLines = (std::size_t{256} << 10) / 64;
    constexpr std::size_t kStride = 64 / sizeof(std::size_t);
    std::vector<std::size_t> order(kLines);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::shuffle(order.begin(), order.end(), std::mt19937(38));
    // One cycle through every cache line, each holding the index of the next.
    std::vector<std::size_t> next(kLines * kStride);
    for (std::size_t i = 0; i < kLines; ++i) {
        next[order[i] * kStride] = order[(i + 1) % kLines] * kStride;
    }
    volatile std::size_t sink = 0;
    const auto walk = [&next, &sink] {
        const auto start = Clock::now();
        std::size_t at = 0;
        for (std::size_t step = 0; step < kLines; ++step) {
            at = next[at];
        }
        sink = at;
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    };
    const auto median = [](std::vector<double> times) {
        if (times.empty()) {
            return 0.0;
        }
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        return times[times.size() / 2];
    };
    std::vector<double> afterPause;
    std::vector<double> backToBack;
    for (long i = 0; i < count; ++i) {
        QThread::msleep(10);
        afterPause.push_back(walk());
    }
    for (long i = 0; i < count; ++i) {
        backToBack.push_back(walk());
    }
    return {median(afterPause), median(backToBack)};
}

}  // namespace

int runChild(int argc, char** argv) {
    const std::string mode = argv[1];
    const bool idle = mode == "--idle" && argc == 2;
    const bool json = mode == "--json" && argc == 4;
    const bool multipart = mode == "--multipart" && argc == 4;
    const bool reports = mode == "--reports" && argc == 3;
    if (!idle && !json && !multipart && !reports) {
        std::fprintf(stderr, "unknown child mode %s (or wrong argument count)\n", argv[1]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    SilentDialogs dialogs;
    TForm1 form(ReadCommandLine(QStringList{}), dialogs);
    form.show();
    QCoreApplication::processEvents();
    // A real run shows its window for seconds before the transfer, so the first paint is not
    // part of the transfer's cost; it is part of the idle baseline.
    paint(form);

    if (reports) {
        // The report as an upload makes it, each after a real pause (a processor that slept
        // has lost its caches), timed without the pauses.
        const long count = std::atol(argv[2]);
        Clock::duration paused{};
        tavrel::seams::SetProgressPause([&paused](int milliseconds) {
            const auto before = Clock::now();
            QThread::msleep(static_cast<unsigned long>(milliseconds));
            paused += Clock::now() - before;
        });
        form.FTotSize = 1000000000;
        const auto start = Clock::now();
        for (long i = 1; i <= count; ++i) {
            form.DoOnReadStream(nullptr, i * static_cast<qint64>(kUploadBlock));
        }
        const double us =
            std::chrono::duration<double, std::micro>(Clock::now() - start - paused).count();
        // The same work back to back, on a processor that stays busy: what the report itself
        // takes, without what a pause costs the next one.
        tavrel::seams::SetProgressPause([](int) {});
        const auto hotStart = Clock::now();
        for (long i = count + 1; i <= 2 * count; ++i) {
            form.DoOnReadStream(nullptr, i * static_cast<qint64>(kUploadBlock));
        }
        const double hotUs =
            std::chrono::duration<double, std::micro>(Clock::now() - hotStart).count();
        const MachineFloor floor = measureMachineFloor(count);
        std::printf(
            "report_us %.3f\nreport_hot_us %.3f\nfloor_us %.3f\nfloor_hot_us %.3f\nelapsed_us 0\n",
            count > 0 ? us / count : 0.0, count > 0 ? hotUs / count : 0.0, floor.afterPauseUs,
            floor.backToBackUs);
        return 0;
    }

    long long elapsedUs = 0;
    bool ok = true;
    if (!idle) {
        const QString file = QString::fromLocal8Bit(argv[2]);
        const QString url = QString::fromLocal8Bit(argv[3]);
        // Each pause is the real sleep, timed as it runs, so that exactly what the pauses took
        // is taken out of the upload's time.
        Clock::duration paused{};
        tavrel::seams::SetProgressPause([&paused](int milliseconds) {
            const auto before = Clock::now();
            QThread::msleep(static_cast<unsigned long>(milliseconds));
            paused += Clock::now() - before;
        });
        try {
            const auto start = Clock::now();
            if (json) {
                ok = form.UploadFileJson(url, kFieldName, "bench", file);
                // The view now holds the whole file; showing it is part of the post.
                paint(form);
            } else {
                ok = form.UploadFile(url, kFieldName, "bench", file);
            }
            elapsedUs =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
            if (multipart) {
                paint(form);
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "transfer threw: %s\n", error.what());
            return 1;
        }
        std::printf("pause_us %lld\n",
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::microseconds>(paused).count()));
        if (!ok) {
            std::fprintf(stderr, "transfer reported failure: %s\n",
                         form.ErrMsg.toLocal8Bit().constData());
        }
    }
    std::printf("elapsed_us %lld\n", elapsedUs);
    std::fflush(stdout);
    return ok && !dialogs.failed ? 0 : 1;
}

}  // namespace bench
