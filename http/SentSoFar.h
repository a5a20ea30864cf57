#pragma once

#include <cstdint>

namespace tavrel {

// How much of a request had left when its transfer ended: what the server may have.
struct SentSoFar {
    enum class Stage {
        Nothing,   // not a byte of the request went out
        Part,      // part of it went out: the head, some of the body
        Whole,     // all of it went out and no answer had begun
        Answered,  // an answer had begun: the server had all of the request
    };
    Stage stage = Stage::Nothing;
    std::int64_t bodySent = 0;  // bytes of the body handed to the connection
    std::int64_t bodySize = 0;
};

}  // namespace tavrel
