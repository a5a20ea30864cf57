#include "BenchReport.h"

#include <algorithm>
#include <cstdio>

namespace bench {

namespace {

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double pausesMs(std::uint64_t size) {
    return static_cast<double>((size + kUploadBlock - 1) / kUploadBlock) * kPauseMsPerBlock;
}

}  // namespace

Summary summarize(const std::vector<RunResult>& runs) {
    std::vector<double> wall;
    std::vector<double> pause;
    std::vector<double> peak;
    std::vector<double> cpu;
    Summary summary;
    for (const RunResult& run : runs) {
        if (run.ok) {
            wall.push_back(run.wallMs);
            pause.push_back(run.pauseMs);
            peak.push_back(static_cast<double>(run.peakKb) * 1024.0 / 1e6);
            cpu.push_back(run.cpuMs);
        } else {
            ++summary.failures;
        }
    }
    summary.wallMs = median(wall);
    summary.pauseMs = median(pause);
    summary.peakMb = median(peak);
    summary.cpuMs = median(cpu);
    return summary;
}

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::uint64_t expectedBodyBytes(const Case& c) {
    // The JSON post leaves out line breaks; curl and both multipart uploads send the file.
    if (c.transfer == Transfer::Json && c.side == Side::Ours) {
        return c.file->jsonBodyBytes;
    }
    if (c.transfer == Transfer::Json) {
        return fs::file_size(c.file->curlJsonPath);
    }
    return c.file->size;
}

void printTable(const TestFile& file, const std::vector<Case>& cases, double idlePeakMb) {
    const double sizeMb = static_cast<double>(file.size) / 1e6;
    const std::string shownSize =
        sizeMb >= 1 ? format("%.1f MB", sizeMb) : format("%.1f KB", sizeMb * 1e3);
    std::printf("\n%s: %llu bytes (%s), %llu line(s)\n\n", file.label.c_str(),
                static_cast<unsigned long long>(file.size), shownSize.c_str(),
                static_cast<unsigned long long>(file.lines));
    std::printf(
        "| Transfer | Side | Wall (ms) | Process CPU (ms) | Peak RSS (MB) | Above idle (MB) "
        "| Time vs curl | Time goal | Memory goal |\n");
    std::printf("|---|---|---:|---:|---:|---:|---:|---|---|\n");
    for (const Transfer transfer : {Transfer::Json, Transfer::Multipart}) {
        const Case* ours = nullptr;
        const Case* curl = nullptr;
        for (const Case& c : cases) {
            if (c.file == &file && c.transfer == transfer) {
                (c.side == Side::Ours ? ours : curl) = &c;
            }
        }
        if (ours == nullptr || curl == nullptr) {
            continue;  // not measured this time (--transfers)
        }
        const Summary us = summarize(ours->runs);
        const Summary them = summarize(curl->runs);
        const bool json = transfer == Transfer::Json;
        const double timeFactor = json ? kJsonTimeGoal : kMultipartTimeGoal;
        const double memoryFactor = json ? kJsonMemoryGoal : kMultipartMemoryGoal;
        const double nominalPauses = json ? 0.0 : pausesMs(file.size);
        const double pauses = json ? 0.0 : (us.pauseMs > 0 ? us.pauseMs : nominalPauses);
        const double compared = us.wallMs - pauses;
        const double ratio = them.wallMs > 0 ? compared / them.wallMs : 0;
        const double aboveIdle = us.peakMb - idlePeakMb;

        std::string side = json ? "UploadFileJson + paint" : "UploadFile";
        std::string wall = format("%.0f", compared);
        if (!json) {
            wall += format(" (%.0f raw", us.wallMs) + format(" − %.0f pauses", pauses) +
                    format(", nominally %.0f)", nominalPauses);
        }
        std::string timeGoal = "n/a (small file)";
        std::string memoryGoal = timeGoal;
        if (file.large) {
            timeGoal = std::string(ratio <= timeFactor ? "met" : "**MISSED**") +
                       format(" (≤ %.0f× curl", timeFactor) +
                       (json ? format("; aim %.1f×", kJsonTimeAim) +
                                   (ratio <= kJsonTimeAim ? " met)" : " missed)")
                             : std::string(")"));
            memoryGoal = std::string(aboveIdle <= memoryFactor * sizeMb ? "met" : "**MISSED**") +
                         format(" (%.2f×", aboveIdle / sizeMb) +
                         format(" file, ≤ %g×)", memoryFactor);
        }
        if (us.failures > 0 || them.failures > 0) {
            timeGoal += " (runs failed: see above)";
        }
        std::printf("| %s | %s | %s | %.0f | %.1f | %.1f | %.2f× | %s | %s |\n",
                    json ? "JSON post" : "Multipart", side.c_str(), wall.c_str(), us.cpuMs,
                    us.peakMb, aboveIdle, ratio, timeGoal.c_str(), memoryGoal.c_str());
        std::printf("| %s | %s | %.0f | %.0f | %.1f | – | 1× | | |\n",
                    json ? "JSON post" : "Multipart", json ? "curl --data-binary" : "curl -F",
                    them.wallMs, them.cpuMs, them.peakMb);
    }
}

}  // namespace bench
