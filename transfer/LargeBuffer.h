#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>

namespace tavrel {

// An uninitialised buffer for a whole file's bytes, prepared as PrepareLargeRange does. Throws
// std::bad_alloc when there is no room.
std::unique_ptr<char[]> AllocateLargeBuffer(std::size_t size);

// Gets fresh memory about to be filled ready in bulk: backed by large pages and mapped in one
// go where the system offers it. Filling tens of megabytes of fresh memory a page fault at a
// time otherwise costs far more than the copy itself. Only a hint: nothing changes elsewhere.
void PrepareLargeRange(char* data, std::size_t size);

// Prepares a buffer as PrepareLargeRange does, on another thread and in steps from its start,
// for a buffer filled slowly from its start: the filling then rarely waits for fresh memory.
// Destroying it stops the steps and waits for the one under way; it must go before the buffer.
class BackgroundPreparation {
  public:
    BackgroundPreparation(char* data, std::size_t size);
    ~BackgroundPreparation();
    BackgroundPreparation(const BackgroundPreparation&) = delete;
    BackgroundPreparation& operator=(const BackgroundPreparation&) = delete;

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace tavrel
