#include "ToolkitThreads.h"

#include <QSemaphore>
#include <QThreadPool>
#include <memory>
#include <system_error>
#include <thread>

namespace tavrel {
namespace {

// A thread that starts runs at once; this only bounds a pool thread that never came.
constexpr int kLongestStartMs = 10000;

}  // namespace

std::string ReserveToolkitThread() {
    // Asked of the system first: a pool thread that fails to start says nothing but a warning.
    try {
        std::thread([] {}).join();
    } catch (const std::system_error& error) {
        return error.code().message();
    }
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    pool->setMaxThreadCount(1);
    // Shared: a thread that comes after the wait has given up still has it to release.
    const auto started = std::make_shared<QSemaphore>();
    pool->start([started] { started->release(); });
    if (!started->tryAcquire(1, kLongestStartMs)) {
        return "the toolkit's thread did not start";
    }
    return {};
}

}  // namespace tavrel
