#include "LineFlattener.h"

#include <bit>
#include <cstdint>
#include <cstring>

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

}  // namespace

char* LineFlattener::feed(std::string_view in, char* out) {
    const char* p = in.data();
    const char* const end = p + in.size();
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
