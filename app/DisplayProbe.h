#pragma once

#include <chrono>
#include <functional>
#include <vector>

// What a probe of a display server said.
enum class ProbeAnswer {
    Yes,
    No,
    NoAnswerInTime,  // still waiting when the bound was reached (a server that never answers)
    Stopped,         // a stop request came first
};

// Runs the probes, each on a thread of its own and all at once, and waits until each has
// answered, for `bound` at most. A stop request cuts the wait short. A probe may block for ever
// (a server that accepts the connection and then says nothing, which the client libraries wait
// for without a limit): one still blocked at the end is left behind and ends with the process.
std::vector<ProbeAnswer> ProbeWithin(const std::vector<std::function<bool()>>& probes,
                                     std::chrono::milliseconds bound);
