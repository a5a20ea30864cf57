#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "BenchCommon.h"

namespace bench {

// The runs that succeeded, as min, median and max, and how many failed.
struct Summary {
    int succeeded = 0;
    int failures = 0;
    double wallMin = 0;
    double wallMs = 0;  // median
    double wallMax = 0;
    double pauseMs = 0;
    double reportUs = 0;
    double reportMin = 0;
    double reportMax = 0;
    double reportHotUs = 0;
    double floorUs = 0;
    double floorHotUs = 0;
    double peakMb = 0;
    double cpuMs = 0;
};

Summary summarize(const std::vector<RunResult>& runs);

// printf's pattern for one number, as a string.
std::string format(const char* pattern, double value);

// What the transfers' memory is measured above, and the cost of one progress report.
struct Baselines {
    double windowPeakMb = 0;   // the window shown and painted, nothing transferred
    double programPeakMb = 0;  // the real program's run with NOFILE
    // Each contender's peak with the file of a few kilobytes: the same program with the same
    // libraries at work, so that what is above it grows with the file.
    std::map<Contender, double> smallPeaksMb;
    double smallPeakMb(Contender contender) const;
    Summary reports;
};

// The Markdown tables of one file: the JSON post beside curl and the floor, then the multipart
// upload beside curl -F.
void printTables(const TestFile& file, const std::vector<Case>& cases, const Baselines& idle);

}  // namespace bench
