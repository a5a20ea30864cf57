#include "LargeBuffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <optional>

namespace {

// The preparation runs beside the filling, ahead of it and behind it, and never changes a byte:
// what was written before, while and after it ran is all there, also when it is stopped half
// way through, and memory past what is filled may still be written afterwards.
TEST(MemoryPreparer, NeverChangesWhatIsWrittenBesideIt) {
    constexpr std::size_t kSize = std::size_t{48} << 20;
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const std::unique_ptr<char[]> buffer = tavrel::AllocateLargeBuffer(kSize, false);
    const auto byteAt = [](std::size_t i) { return static_cast<char>((i * 31 + i / 4096) % 251); };
    for (const std::size_t stopAt : {kSize, kSize / 3}) {
        SCOPED_TRACE(stopAt);
        std::optional<tavrel::MemoryPreparer> prepare;
        prepare.emplace(buffer.get(), kSize, std::size_t{8} << 20);
        for (std::size_t done = 0; done < kSize; done += kPiece) {
            for (std::size_t i = done; i < done + kPiece; ++i) {
                buffer[i] = byteAt(i + stopAt);
            }
            if (done >= stopAt) {
                prepare.reset();
            } else {
                prepare->Filled(done + kPiece);
            }
        }
        prepare.reset();
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < kSize; ++i) {
            wrong += buffer[i] != byteAt(i + stopAt);
        }
        EXPECT_EQ(wrong, 0u);
    }
}

}  // namespace
