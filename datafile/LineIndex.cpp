#include "LineIndex.h"

#include <algorithm>

#include "LargeBuffer.h"

namespace tavrel {
namespace {

// A gap of 64 bits takes at most ten bytes.
constexpr std::size_t kMaxGapBytes = 10;
constexpr std::size_t kGroupBytes = static_cast<std::size_t>(LineIndex::kGroup) * kMaxGapBytes;
// Blocks grow from a size fit for a short text up to this; a group never straddles two.
constexpr std::size_t kLargestBlock = 4u << 20;
constexpr std::size_t kSmallestBlock = 4096;
static_assert(kSmallestBlock >= kGroupBytes);

}  // namespace

qint64 LineIndex::Skip(const std::uint8_t*& gaps, qint64 start, qint64 lines) {
    for (qint64 i = 0; i < lines; ++i) {
        start += ReadGap(gaps);
    }
    return start;
}

qint64 LineIndex::start(qint64 line) const {
    const Group& group = data_->groups[static_cast<std::size_t>(line / kGroup)];
    const std::uint8_t* gaps = group.gaps;
    return Skip(gaps, group.start, line % kGroup);
}

qint64 LineIndex::lineAt(qint64 pos) const {
    if (count() == 0) {
        return 0;
    }
    const auto& groups = data_->groups;
    const auto it = std::upper_bound(groups.begin(), groups.end(), pos,
                                     [](qint64 p, const Group& g) { return p < g.start; });
    if (it == groups.begin()) {
        return 0;
    }
    const auto g = static_cast<qint64>(it - groups.begin()) - 1;
    const qint64 first = g * kGroup;
    const qint64 last = std::min(first + kGroup, count()) - 1;
    const std::uint8_t* gaps = it[-1].gaps;
    qint64 start = it[-1].start;
    qint64 line = first;
    while (line < last) {
        const qint64 next = start + ReadGap(gaps);
        if (next > pos) {
            break;
        }
        start = next;
        ++line;
    }
    return line;
}

LineIndexBuilder::LineIndexBuilder() : data_(std::make_shared<LineIndex::Data>()) {}

void LineIndexBuilder::newBlock() {
    blockSize_ = blockSize_ == 0 ? kSmallestBlock : std::min(2 * blockSize_, kLargestBlock);
    // Large blocks are filled at once; getting their pages in bulk saves a fault per page.
    auto block = blockSize_ >= kLargestBlock ? AllocateLargeBuffer(blockSize_)
                                             : std::make_unique_for_overwrite<char[]>(blockSize_);
    next_ = reinterpret_cast<std::uint8_t*>(block.get());
    blockEnd_ = next_ + blockSize_;
    data_->blocks.push_back(std::move(block));
}

void LineIndexBuilder::startGroup(qint64 start) {
    LineIndex::Data& data = *data_;
    if (data.count > 0) {
        // The previous group's last line ends where this one starts.
        LineIndex::Group& previous = data.groups.back();
        previous.longestGap = std::max(previous.longestGap, start - last_);
    }
    if (static_cast<std::size_t>(blockEnd_ - next_) < kGroupBytes) {
        newBlock();
    }
    data.groups.push_back({start, next_, 0});
    last_ = start;
    ++data.count;
}

LineIndex LineIndexBuilder::finish() {
    LineIndex index;
    index.data_ = std::move(data_);
    data_ = std::make_shared<LineIndex::Data>();
    last_ = 0;
    next_ = blockEnd_ = nullptr;
    blockSize_ = 0;
    return index;
}

}  // namespace tavrel
