#pragma once

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavrel {

// Where each line of a text starts, compact enough for texts of tens of millions of lines:
// the gaps between starts as variable-length numbers (one byte for a line shorter than 128
// bytes), with the whole start of every kGroup-th line for random access. About 1.2 bytes a
// line where a plain array takes 4 or 8. Copies share the same immutable data.
class LineIndex {
  public:
    static constexpr qint64 kGroup = 256;

    qint64 count() const { return data_ ? data_->count : 0; }
    // Start of a line, 0 <= line < count().
    qint64 start(qint64 line) const;
    // The last line starting at or before pos; 0 when there is none.
    qint64 lineAt(qint64 pos) const;

    // Calls f(line, start, nextStart) in order for each line but the last whose next start
    // lies more than minGap after its own. Skips whole groups of short lines unread.
    template <typename F>
    void forEachLongLine(qint64 minGap, F&& f) const;
    // Calls f(line, start) in order from line `first` on, until f returns false.
    template <typename F>
    void forEachLine(qint64 first, F&& f) const;

  private:
    friend class LineIndexBuilder;
    struct Group {
        qint64 start = 0;                    // start of the group's first line
        const std::uint8_t* gaps = nullptr;  // gaps to the starts of the group's other lines
        qint64 longestGap = 0;               // of the group's lines, the last one to the next group
    };
    struct Data {
        qint64 count = 0;
        std::vector<Group> groups;
        std::vector<std::unique_ptr<char[]>> blocks;
    };
    // Advances `start` over `lines` gaps read from `gaps`, which it moves past them.
    static qint64 Skip(const std::uint8_t*& gaps, qint64 start, qint64 lines);
    static qint64 ReadGap(const std::uint8_t*& gaps);

    std::shared_ptr<const Data> data_;
};

// Builds a LineIndex from starts given in increasing order.
class LineIndexBuilder {
  public:
    LineIndexBuilder();
    void append(qint64 start);
    qint64 count() const { return data_->count; }
    // The index; the builder is left empty.
    LineIndex finish();

  private:
    void startGroup(qint64 start);
    void newBlock();

    std::shared_ptr<LineIndex::Data> data_;
    qint64 last_ = 0;
    std::uint8_t* next_ = nullptr;  // where the next gap goes
    std::uint8_t* blockEnd_ = nullptr;
    std::size_t blockSize_ = 0;
};

inline qint64 LineIndex::ReadGap(const std::uint8_t*& gaps) {
    std::uint64_t gap = *gaps++;
    if (gap < 0x80) {
        return static_cast<qint64>(gap);
    }
    gap &= 0x7F;
    for (int shift = 7;; shift += 7) {
        const std::uint8_t byte = *gaps++;
        gap |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (byte < 0x80) {
            return static_cast<qint64>(gap);
        }
    }
}

// Inline: called once a line while a file is read.
inline void LineIndexBuilder::append(qint64 start) {
    LineIndex::Data& data = *data_;
    if (data.count % LineIndex::kGroup == 0) {
        startGroup(start);
        return;
    }
    const qint64 gap = start - last_;
    LineIndex::Group& group = data.groups.back();
    group.longestGap = std::max(group.longestGap, gap);
    auto value = static_cast<std::uint64_t>(gap);
    while (value >= 0x80) {
        *next_++ = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    *next_++ = static_cast<std::uint8_t>(value);
    last_ = start;
    ++data.count;
}

template <typename F>
void LineIndex::forEachLongLine(qint64 minGap, F&& f) const {
    const qint64 total = count();
    for (std::size_t g = 0; total > 0 && g < data_->groups.size(); ++g) {
        const Group& group = data_->groups[g];
        if (group.longestGap <= minGap) {
            continue;
        }
        const qint64 first = static_cast<qint64>(g) * kGroup;
        const qint64 last = std::min(first + kGroup, total - 1);  // the text's last line has no gap
        const std::uint8_t* gaps = group.gaps;
        qint64 start = group.start;
        for (qint64 line = first; line < last; ++line) {
            const qint64 next =
                line + 1 < first + kGroup ? start + ReadGap(gaps) : data_->groups[g + 1].start;
            if (next - start > minGap) {
                f(line, start, next);
            }
            start = next;
        }
    }
}

template <typename F>
void LineIndex::forEachLine(qint64 first, F&& f) const {
    const qint64 total = count();
    for (qint64 line = std::max<qint64>(first, 0); line < total;) {
        const Group& group = data_->groups[static_cast<std::size_t>(line / kGroup)];
        const qint64 groupEnd = std::min(line - line % kGroup + kGroup, total);
        const std::uint8_t* gaps = group.gaps;
        qint64 start = Skip(gaps, group.start, line % kGroup);
        for (;;) {
            if (!f(line, start)) {
                return;
            }
            if (++line >= groupEnd) {
                break;
            }
            start += ReadGap(gaps);
        }
    }
}

}  // namespace tavrel
