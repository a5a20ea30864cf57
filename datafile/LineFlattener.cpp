#include "LineFlattener.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavrel {
namespace {

// Bytes of `word` equal to CR or LF; the lowest one flagged is exact, higher ones may not be.
constexpr std::uint64_t BreakBytes(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighs = 0x8080808080808080u;
    const auto zeros = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    return zeros(word ^ (kOnes * '\r')) | zeros(word ^ (kOnes * '\n'));
}

// Writes the `kept` bytes of `word` that come before its break. One store of the whole word is
// fastest, but in place, with `out` fewer than eight bytes behind the first byte not read yet,
// it would overwrite the break and what follows it: then only the kept bytes are written.
inline void StoreBeforeBreak(char* out, std::uint64_t word, int kept, const char* unread) {
    const std::uintptr_t trail =
        reinterpret_cast<std::uintptr_t>(unread) - reinterpret_cast<std::uintptr_t>(out);
    if (trail - 1 < 7) {
        std::memcpy(out, &word, static_cast<std::size_t>(kept));
    } else {
        std::memcpy(out, &word, 8);
    }
}

bool IsBreak(char c) {
    return c == '\r' || c == '\n';
}

#if defined(__SSE2__)
constexpr std::ptrdiff_t kBlock = 64;
// Bytes a block's copies may read and write past it (see CopyRun).
constexpr std::ptrdiff_t kSlack = 32;

// One bit per byte of the 64 at `p` that equals `c`.
inline std::uint64_t Matches(const char* p, char c) {
    const __m128i wanted = _mm_set1_epi8(c);
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        bits |= static_cast<std::uint64_t>(
                    static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))))
                << (16 * i);
    }
    return bits;
}

// Copies `size` bytes, 32 at once and then 16 at a time: up to 31 more are read past them and
// written past `out`.
inline void CopyRun(char* out, const char* in, std::ptrdiff_t size) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16)));
    for (std::ptrdiff_t i = 32; i < size; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
    }
}
#endif

}  // namespace

#if defined(__SSE2__)
// Whole blocks of 64 bytes at a time while at least a block and its slack remain: the bytes of
// the block that are line breaks found at once, the runs between them copied 16 bytes at a time.
// Since more bytes always follow the block, a break opens the next line at once rather than at
// its first byte. Only for `out` apart from the bytes still to be read.
const char* LineFlattener::feedBlocks(const char* p, const char* end, char*& out) {
    std::uint64_t carryCr = afterCr_ ? 1 : 0;
    bool pendingOpen = !lineOpen_;
    while (end - p >= kBlock + kSlack) {
        const std::uint64_t cr = Matches(p, '\r');
        const std::uint64_t lf = Matches(p, '\n');
        const std::uint64_t lfOfCrLf = lf & ((cr << 1) | carryCr);
        const std::uint64_t removed = cr | lf;
        const std::uint64_t breaks = removed & ~lfOfCrLf;
        carryCr = cr >> 63;
        if (pendingOpen) {
            // The line opens at the block's first byte, or after the LF that ends a CR LF.
            lines_.append(flatSize_ + breaks_);
            pendingOpen = false;
        }
        if (removed == 0) {
            CopyRun(out, p, kBlock);
            out += kBlock;
            flatSize_ += kBlock;
            p += kBlock;
            continue;
        }
        // Each break ends a run of kept bytes; the LF of a CR LF goes with its CR, and one at
        // the block's start with the CR that ended the block before.
        std::ptrdiff_t from = static_cast<std::ptrdiff_t>(lfOfCrLf & 1);
        qint64 flat = flatSize_;
        for (std::uint64_t left = breaks; left != 0; left &= left - 1) {
            const int at = std::countr_zero(left);
            const std::ptrdiff_t run = at - from;
            if (run > 0) {
                CopyRun(out, p + from, run);
                out += run;
                flat += run;
            }
            ++breaks_;
            lines_.append(flat + breaks_);
            from = at + 1 + static_cast<std::ptrdiff_t>(((lfOfCrLf >> at) >> 1) & 1);
        }
        flatSize_ = flat;
        if (kBlock - from > 0) {
            CopyRun(out, p + from, kBlock - from);
            out += kBlock - from;
            flatSize_ += kBlock - from;
        }
        p += kBlock;
    }
    // A line is open (the next one opened at each break), unless no block was taken at all.
    lineOpen_ = !pendingOpen;
    afterCr_ = carryCr != 0;
    return p;
}
#endif

char* LineFlattener::feed(std::string_view in, char* out) {
    const char* p = in.data();
    const char* const end = p + in.size();
#if defined(__SSE2__)
    // Blocks write a little ahead of what they keep, which in place would overwrite bytes not
    // read yet.
    const std::less_equal<const char*> notAfter;
    if (notAfter(out + in.size(), p) || notAfter(end, out)) {
        p = feedBlocks(p, end, out);
    }
#endif
    while (p < end) {
        if (afterCr_) {
            afterCr_ = false;
            if (*p == '\n') {
                ++p;
                continue;
            }
        }
        if (!lineOpen_) {
            lines_.append(flatSize_ + breaks_);
            lineOpen_ = true;
        }
        // The line's bytes up to its break, eight at a time where the machine allows.
        char* const runStart = out;
        if constexpr (std::endian::native == std::endian::little) {
            while (end - p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, p, 8);
                if (const std::uint64_t found = BreakBytes(word); found != 0) {
                    const int kept = std::countr_zero(found) / 8;
                    StoreBeforeBreak(out, word, kept, p + kept);
                    p += kept;
                    out += kept;
                    break;
                }
                std::memcpy(out, &word, 8);
                p += 8;
                out += 8;
            }
        }
        while (p < end && !IsBreak(*p)) {
            *out++ = *p++;
        }
        flatSize_ += out - runStart;
        if (p < end) {
            ++breaks_;
            lineOpen_ = false;
            afterCr_ = *p == '\r';
            ++p;
        }
    }
    return out;
}

LineIndex LineFlattener::finish() {
    LineIndex index = lines_.finish();
    flatSize_ = 0;
    breaks_ = 0;
    lineOpen_ = afterCr_ = false;
    return index;
}

}  // namespace tavrel
