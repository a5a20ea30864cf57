#include "LargeBuffer.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace tavrel {
namespace {

// Prepared a step at a time, so that a stop or the end of the filling is noticed soon, and in
// steps of whole large pages.
constexpr std::size_t kStep = std::size_t{8} << 20;

}  // namespace

std::unique_ptr<char[]> AllocateLargeBuffer(std::size_t size, bool prepared) {
    auto buffer = std::make_unique_for_overwrite<char[]>(size);
    AdviseLargePages(buffer.get(), size);
    if (prepared) {
        detail::PopulateForWriting(buffer.get(), size);
    }
    return buffer;
}

MemoryPreparer::MemoryPreparer(char* data, std::size_t size, std::size_t ahead)
    : data_(data), size_(size), ahead_(ahead) {
    // Small buffers cost little to fault in, and a thread would cost more.
    if (size_ >= kStep) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            // No thread to be had (a limit on the user's processes): the filling then faults the
            // memory in itself, which is slower, not wrong.
        }
    }
}

MemoryPreparer::~MemoryPreparer() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void MemoryPreparer::Filled(std::size_t bytes) {
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        filled_ = bytes;
        // Woken only when it has more to do: the filling reports far more often than that.
        wake = waiting_ && filled_ + ahead_ > prepared_;
    }
    if (wake) {
        changed_.notify_all();
    }
}

void MemoryPreparer::run() {
    for (;;) {
        std::size_t from = 0;
        {
            std::unique_lock lock(mutex_);
            waiting_ = true;
            changed_.wait(lock, [&] { return stopping_ || filled_ + ahead_ > prepared_; });
            waiting_ = false;
            if (stopping_ || prepared_ >= size_) {
                return;
            }
            from = prepared_;
        }
        const std::size_t step = std::min(kStep, size_ - from);
        if (!detail::PopulateForWriting(data_ + from, step)) {
            return;
        }
        const std::lock_guard lock(mutex_);
        prepared_ = from + step;
    }
}

}  // namespace tavrel
