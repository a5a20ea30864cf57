#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

namespace tavrel {

// An uninitialised buffer for a whole file's bytes, backed by large pages where the system
// offers them. Throws std::bad_alloc when there is no room. `prepared`: its memory is made
// ready at once, as MemoryPreparer does, for a buffer filled right away; otherwise a
// MemoryPreparer can do it ahead of the filling.
std::unique_ptr<char[]> AllocateLargeBuffer(std::size_t size, bool prepared = true);

// Asks for large pages behind fresh memory about to be filled: fewer page faults, each for
// more memory. Only a hint: nothing changes elsewhere.
void AdviseLargePages(char* data, std::size_t size);

// Gets a large buffer's fresh memory ready ahead of the code that fills it, on a thread of its
// own: the page faults, each the system giving the process a zeroed page, are then paid beside
// the filling instead of inside it. It never changes a byte. It stays at most `ahead` bytes
// before what Filled says is filled, so that memory the filling never reaches (a body that
// turns out shorter than its room) is never taken. Where the system cannot prepare memory in
// advance, it does nothing, and the filling faults the pages in as it goes.
class MemoryPreparer {
  public:
    MemoryPreparer(char* data, std::size_t size, std::size_t ahead);
    // Stops the preparation and waits for it: the buffer may go once this returns.
    ~MemoryPreparer();
    MemoryPreparer(const MemoryPreparer&) = delete;
    MemoryPreparer& operator=(const MemoryPreparer&) = delete;

    // The first `bytes` of the buffer are filled.
    void Filled(std::size_t bytes);

  private:
    void run();

    char* const data_;
    const std::size_t size_;
    const std::size_t ahead_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t filled_ = 0;
    std::size_t prepared_ = 0;
    bool waiting_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

namespace detail {
// Makes the pages of the range present and writable at once; false where the system cannot.
bool PopulateForWriting(char* data, std::size_t size);
}  // namespace detail

}  // namespace tavrel
