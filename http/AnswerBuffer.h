#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tavrel {

// Where an answer's body goes while it arrives, at a cost close to its size whatever that is. A
// string that grows by doubling holds its old and its new copy at once each time it grows, up to
// twice the answer, and its spare room up to twice again. Here the first megabytes go straight
// into the caller's string; the rest waits in large blocks, each given back to the system as
// soon as finish() has moved it into that string, which by then has its final size.
class AnswerBuffer {
  public:
    // The answer is appended after what `out` holds. The sizes are the constants below but in
    // tests.
    explicit AnswerBuffer(std::string& out, std::size_t directBytes = kDirectBytes,
                          std::size_t blockBytes = kBlockBytes);
    // Finishes quietly: an answer that no longer fits keeps what reached `out` directly.
    ~AnswerBuffer();
    AnswerBuffer(const AnswerBuffer&) = delete;
    AnswerBuffer& operator=(const AnswerBuffer&) = delete;

    // Throws std::bad_alloc when there is no room.
    void append(const char* data, std::size_t size);
    // Bytes of this answer so far.
    std::size_t size() const { return size_; }
    // Forgets this answer (a new one starts: another hop, another proxy).
    void clear();
    // The whole answer into `out`. Throws std::bad_alloc when it does not fit; `out` then holds
    // what it held before the answer began.
    void finish();

    // Kept in the caller's string as it comes; a block beyond that is larger than any request
    // the C library's allocator serves from its own heap, so freeing it gives it back at once.
    static constexpr std::size_t kDirectBytes = 8u << 20;
    static constexpr std::size_t kBlockBytes = 64u << 20;

  private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t used = 0;
    };

    std::string& out_;
    std::size_t directBytes_;
    std::size_t blockBytes_;
    std::size_t start_;
    std::size_t size_ = 0;
    std::vector<Block> blocks_;
};

}  // namespace tavrel
