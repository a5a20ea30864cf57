#pragma once

// What every fuzz target shares: a failed check that the fuzzer reports with its input, and the
// random but repeatable piece sizes a text is fed in.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tavrel::fuzz {

// A wrong result is a finding like a crash: abort, so libFuzzer prints and keeps the input.
[[noreturn]] inline void Fail(const char* check, const std::string& detail) {
    std::fprintf(stderr, "\nFuzz check failed: %s\n%s\n", check, detail.c_str());
    std::abort();
}

#define FUZZ_CHECK(condition, detail)                   \
    do {                                                \
        if (!(condition)) {                             \
            ::tavrel::fuzz::Fail(#condition, (detail)); \
        }                                               \
    } while (false)

// The bytes as C escapes, for a failure's detail.
inline std::string Printable(std::string_view bytes, std::size_t limit = 200) {
    std::string out = "\"";
    for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        }
    }
    out += bytes.size() > limit ? "\"..." : "\"";
    return out;
}

// The same input always gives the same generator, so that a finding replays exactly; inputs
// that differ by a byte give unrelated ones. FNV-1a over the bytes.
inline std::minstd_rand GeneratorFor(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : bytes) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    }
    return std::minstd_rand(static_cast<std::uint32_t>(hash ^ (hash >> 32)) | 1u);
}

// Where to cut a text of `size` bytes into pieces: ascending offsets strictly inside it. Mostly
// short pieces (so that every kind of byte meets a cut), now and then a long one (so that the
// word-at-a-time paths run between cuts).
inline std::vector<std::size_t> RandomCuts(std::size_t size, std::minstd_rand& random) {
    std::vector<std::size_t> cuts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t step = random() % 4 == 0 ? 1 + random() % 64 : 1 + random() % 9;
        at += step;
        if (at >= size) {
            return cuts;
        }
        cuts.push_back(at);
    }
}

// Every cut point, for texts short enough to afford one piece per byte.
inline std::vector<std::size_t> EveryByte(std::size_t size) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = 1; at < size; ++at) {
        cuts.push_back(at);
    }
    return cuts;
}

// The pieces between the cuts, the last one running to the end.
inline std::vector<std::string_view> Pieces(std::string_view text,
                                            const std::vector<std::size_t>& cuts) {
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (const std::size_t to : cuts) {
        pieces.push_back(text.substr(from, to - from));
        from = to;
    }
    pieces.push_back(text.substr(from));
    return pieces;
}

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace tavrel::fuzz
