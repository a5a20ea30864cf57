#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "BenchCommon.h"

namespace bench {

// The medians of the runs that succeeded, and how many failed.
struct Summary {
    double wallMs = 0;
    double pauseMs = 0;
    double peakMb = 0;
    double cpuMs = 0;
    int failures = 0;
};

Summary summarize(const std::vector<RunResult>& runs);

// printf's pattern for one number, as a string.
std::string format(const char* pattern, double value);

// The body bytes the recording server must receive for this case.
std::uint64_t expectedBodyBytes(const Case& c);

// The Markdown table of one file: each transfer's two sides, against the goals.
void printTable(const TestFile& file, const std::vector<Case>& cases, double idlePeakMb);

}  // namespace bench
