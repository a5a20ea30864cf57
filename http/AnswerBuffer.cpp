/*
 * Collects a body that arrives in pieces, first in the caller's string and then in fixed-size
 * blocks, and joins them in finish(). start_ marks where the answer begins in that string, so
 * dropping the answer means cutting back to it. Until finish() has run, the string may hold only
 * the beginning of the body.
 */
#include "AnswerBuffer.h"

#include <algorithm>
#include <cstring>

namespace tavrel {

AnswerBuffer::AnswerBuffer(std::string& out, std::size_t directBytes, std::size_t blockBytes)
    : out_(out), directBytes_(directBytes), blockBytes_(blockBytes), start_(out.size()) {}

AnswerBuffer::~AnswerBuffer() {
    try {
        finish();
    } catch (const std::bad_alloc&) {
        blocks_.clear();
    }
}

void AnswerBuffer::append(const char* data, std::size_t size) {
    // Once a block exists, later pieces must follow it there to keep their order. A piece that
    // would pass the limit goes to the blocks whole: with a limit of 8 and 6 bytes held, 4 more
    // all go to a block.
    if (blocks_.empty() && out_.size() - start_ + size <= directBytes_) {
        out_.append(data, size);
        size_ += size;
        return;
    }
    while (size > 0) {
        if (blocks_.empty() || blocks_.back().used == blockBytes_) {
            // Not filled here: only the pages written count.
            blocks_.push_back({std::make_unique_for_overwrite<char[]>(blockBytes_), 0});
        }
        Block& block = blocks_.back();
        const std::size_t taken = std::min(size, blockBytes_ - block.used);
        std::memcpy(block.bytes.get() + block.used, data, taken);
        block.used += taken;
        data += taken;
        size -= taken;
        size_ += taken;
    }
}

void AnswerBuffer::clear() {
    blocks_.clear();
    out_.resize(start_);
    size_ = 0;
}

void AnswerBuffer::finish() {
    if (blocks_.empty()) {
        return;
    }
    std::size_t waiting = 0;
    for (const Block& block : blocks_) {
        waiting += block.used;
    }
    try {
        // Reserving the full size first means the appends below need no reallocation, so they
        // cannot fail halfway with some blocks already released.
        out_.reserve(out_.size() + waiting);
    } catch (const std::bad_alloc&) {
        blocks_.clear();
        out_.resize(start_);
        size_ = 0;
        throw;
    }
    for (Block& block : blocks_) {
        out_.append(block.bytes.get(), block.used);
        block.bytes.reset();
    }
    blocks_.clear();
}

}  // namespace tavrel
