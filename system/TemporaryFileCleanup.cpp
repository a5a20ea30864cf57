#include "TemporaryFileCleanup.h"

#include "StopRequest.h"
#include "SystemPath.h"
#include "TemporaryFileCleanupPlatform.h"

#include <atomic>
#include <cstdint>
#include <iterator>
#include <string>

namespace tavrel {
namespace {

using PathChar = std::filesystem::path::value_type;

// A signal handler may not allocate or lock, so each file being written waits in a fixed slot
// with its path prepared for the system call that removes it.
enum SlotState : int { kFree, kFilling, kActive };

struct Slot {
    std::atomic<int> state{kFree};
    std::intptr_t handle = -1;
    PathChar path[4096] = {};
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads slot states");

constexpr int kSlotCount = 8;
Slot slots[kSlotCount];

void RemoveRegisteredFiles() {
    for (Slot& slot : slots) {
        if (slot.state.load(std::memory_order_acquire) == kActive) {
            platform::RemoveTemporaryFile(slot.path, slot.handle);
        }
    }
}

}  // namespace

void RemoveTemporaryFilesNow() {
    RemoveRegisteredFiles();
}

TemporaryFileCleanup::TemporaryFileCleanup(const std::filesystem::path& path,
                                           const NativeFile& file) {
    InstallStopHandlers();

    // Made full now: the handler cannot ask, and the current folder may change meanwhile.
    const std::basic_string<PathChar> native = SystemPath(path);
    if (native.empty() || native.size() >= std::size(slots[0].path)) {
        return;
    }
    for (int i = 0; i < kSlotCount; ++i) {
        int expected = kFree;
        if (slots[i].state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
            native.copy(slots[i].path, native.size());
            slots[i].path[native.size()] = PathChar{};
            slots[i].handle = file.NativeHandle();
            slots[i].state.store(kActive, std::memory_order_release);
            slot_ = i;
            return;
        }
    }
}

TemporaryFileCleanup::~TemporaryFileCleanup() {
    if (slot_ >= 0) {
        slots[slot_].state.store(kFree, std::memory_order_release);
    }
}

}  // namespace tavrel
