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

double minOf(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double maxOf(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

const Case* find(const std::vector<Case>& cases, const TestFile& file, Contender contender) {
    for (const Case& c : cases) {
        if (c.file == &file && c.contender == contender) {
            return &c;
        }
    }
    return nullptr;
}

// "min–median–max", or why no run counts.
std::string spread(const Summary& s, const Case& c) {
    if (s.succeeded == 0) {
        const std::string why = c.runs.empty() ? "not run" : c.runs.front().problem;
        return "fails (" + why.substr(0, why.find('\n')) + ")";
    }
    std::string text = format("%.0f", s.wallMin) + "–" + format("%.0f", s.wallMs) + "–" +
                       format("%.0f", s.wallMax);
    if (s.failures > 0) {
        text += " (" + std::to_string(s.failures) + " failed)";
    }
    return text;
}

std::string ratio(double ours, double reference) {
    return ours > 0 && reference > 0 ? format("%.2f×", ours / reference) : "–";
}

std::string verdict(double value, double goal) {
    return std::string(value > 0 && value <= goal ? "met" : "**missed**") +
           format(" (%.2f×", value) + format(", ≤ %.1f×)", goal);
}

}  // namespace

double Baselines::smallPeakMb(Contender contender) const {
    const auto found = smallPeaksMb.find(contender);
    return found != smallPeaksMb.end() ? found->second : 0;
}

bool isJsonSide(Contender contender) {
    return contender != Contender::WindowUpload && contender != Contender::CurlForm;
}

const char* contenderName(Contender contender) {
    switch (contender) {
        case Contender::RealJson:
            return "JSON post, the program end to end (waits out)";
        case Contender::WindowJson:
            return "JSON post, UploadFileJson in the window";
        case Contender::CurlData:
            return "curl --data-binary";
        case Contender::FloorRead:
            return "floor step: the file read alone (dd)";
        case Contender::FloorWrite:
            return "floor step: the copy written durably alone (dd, direct, fsync)";
        case Contender::FloorSend:
            return "floor step: the body sent alone (curl -T)";
        case Contender::WindowUpload:
            return "Multipart, UploadFile in the window (pauses out)";
        case Contender::CurlForm:
            return "curl -F";
    }
    return "?";
}

Summary summarize(const std::vector<RunResult>& runs) {
    std::vector<double> wall;
    std::vector<double> pause;
    std::vector<double> report;
    std::vector<double> reportHot;
    std::vector<double> floor;
    std::vector<double> floorHot;
    std::vector<double> peak;
    std::vector<double> cpu;
    Summary summary;
    for (const RunResult& run : runs) {
        if (!run.ok) {
            ++summary.failures;
            continue;
        }
        ++summary.succeeded;
        // The upload's own time is what it takes beyond the pauses it must make.
        wall.push_back(run.wallMs - run.pauseMs);
        pause.push_back(run.pauseMs);
        report.push_back(run.reportUs);
        reportHot.push_back(run.reportHotUs);
        floor.push_back(run.floorUs);
        floorHot.push_back(run.floorHotUs);
        peak.push_back(static_cast<double>(run.peakKb) * 1024.0 / 1e6);
        cpu.push_back(run.cpuMs);
    }
    summary.wallMin = minOf(wall);
    summary.wallMs = median(wall);
    summary.wallMax = maxOf(wall);
    summary.pauseMs = median(pause);
    summary.reportUs = median(report);
    summary.reportMin = minOf(report);
    summary.reportMax = maxOf(report);
    summary.reportHotUs = median(reportHot);
    summary.floorUs = median(floor);
    summary.floorHotUs = median(floorHot);
    summary.peakMb = median(peak);
    summary.cpuMs = median(cpu);
    return summary;
}

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

void printTables(const TestFile& file, const std::vector<Case>& cases, const Baselines& idle) {
    const double sizeMb = static_cast<double>(file.size) / 1e6;
    const std::string shownSize =
        sizeMb >= 1 ? format("%.1f MB", sizeMb) : format("%.1f KB", sizeMb * 1e3);
    std::printf("\n%s: %llu bytes (%s), %llu line(s); the JSON body %llu bytes\n",
                file.label.c_str(), static_cast<unsigned long long>(file.size), shownSize.c_str(),
                static_cast<unsigned long long>(file.lines),
                static_cast<unsigned long long>(file.flatSize));

    const Case* curlData = find(cases, file, Contender::CurlData);
    const Case* curlSend = find(cases, file, Contender::FloorSend);
    if (curlData != nullptr) {
        const Summary data = summarize(curlData->runs);
        const Summary send = summarize(curlSend->runs);
        const Summary read = summarize(find(cases, file, Contender::FloorRead)->runs);
        const Summary write = summarize(find(cases, file, Contender::FloorWrite)->runs);
        // Reading, flattening, writing the copy and sending can all overlap: the slowest alone
        // is as fast as the post can be.
        const double floor = std::max({read.wallMs, write.wallMs, send.wallMs});
        std::printf(
            "\n| JSON post | Wall ms, min–median–max | CPU ms | ÷ curl --data-binary | ÷ curl -T "
            "| ÷ floor | Peak ÷ file |\n|---|---|---:|---:|---:|---:|---:|\n");
        for (const Contender contender :
             {Contender::RealJson, Contender::WindowJson, Contender::CurlData, Contender::FloorSend,
              Contender::FloorRead, Contender::FloorWrite}) {
            const Case& c = *find(cases, file, contender);
            const Summary s = summarize(c.runs);
            std::string peak = "–";
            if (!file.large) {
                // A few kilobytes are lost in the program's own memory.
            } else if (contender == Contender::RealJson || contender == Contender::WindowJson) {
                peak = format("%.2f×", (s.peakMb - idle.smallPeakMb(contender)) / sizeMb);
            } else if (contender == Contender::CurlData || contender == Contender::FloorSend) {
                peak = format("%.2f× whole", s.peakMb / sizeMb);
            }
            const bool curlRow =
                contender == Contender::CurlData || contender == Contender::FloorSend;
            std::printf("| %s | %s | %.0f | %s | %s | %s | %s |\n", contenderName(contender),
                        spread(s, c).c_str(), s.cpuMs,
                        s.succeeded ? ratio(s.wallMs, data.wallMs).c_str() : "–",
                        s.succeeded ? ratio(s.wallMs, send.wallMs).c_str() : "–",
                        s.succeeded && !curlRow ? ratio(s.wallMs, floor).c_str() : "–",
                        peak.c_str());
        }
        std::printf("| floor: the slowest step | %.0f | | %s | %s | 1× | |\n", floor,
                    ratio(floor, data.wallMs).c_str(), ratio(floor, send.wallMs).c_str());
        if (file.large) {
            for (const Contender contender : {Contender::RealJson, Contender::WindowJson}) {
                const Summary s = summarize(find(cases, file, contender)->runs);
                const double idlePeak = idle.smallPeakMb(contender);
                std::printf("\n%s: ≤ curl --data-binary %s; ≤ the floor %s; memory %s",
                            contenderName(contender),
                            data.succeeded
                                ? verdict(s.wallMs / data.wallMs, kJsonVsCurlGoal).c_str()
                                : "(curl failed)",
                            verdict(s.wallMs / floor, kJsonVsFloorGoal).c_str(),
                            verdict((s.peakMb - idlePeak) / sizeMb, kMemoryGoal).c_str());
            }
            std::printf("\n");
        }
    }

    const Case* ours = find(cases, file, Contender::WindowUpload);
    const Case* curl = find(cases, file, Contender::CurlForm);
    if (ours != nullptr && curl != nullptr) {
        const Summary us = summarize(ours->runs);
        const Summary them = summarize(curl->runs);
        const double blocks = static_cast<double>((file.size + kUploadBlock - 1) / kUploadBlock);
        const double bodyMb = sizeMb;  // the part's head and tail are a few hundred bytes
        std::printf(
            "\n| Multipart | Wall ms beyond the pauses, min–median–max | Pauses ms | CPU ms | "
            "÷ curl -F | µs per block beyond its pause | Peak ÷ file |\n"
            "|---|---|---:|---:|---:|---:|---:|\n");
        const std::string ourPeak =
            file.large
                ? format("%.2f×", (us.peakMb - idle.smallPeakMb(Contender::WindowUpload)) / bodyMb)
                : "–";
        const std::string curlPeak = file.large ? format("%.2f× whole", them.peakMb / bodyMb) : "–";
        std::printf("| %s | %s | %.0f | %.0f | %s | %.0f | %s |\n",
                    contenderName(Contender::WindowUpload), spread(us, *ours).c_str(), us.pauseMs,
                    us.cpuMs, ratio(us.wallMs, them.wallMs).c_str(),
                    blocks > 0 ? us.wallMs * 1000 / blocks : 0.0, ourPeak.c_str());
        std::printf("| %s | %s | – | %.0f | 1× | – | %s |\n", contenderName(Contender::CurlForm),
                    spread(them, *curl).c_str(), them.cpuMs, curlPeak.c_str());
        if (file.large) {
            std::printf("\nMultipart: ≤ 2× curl -F %s; each report %s; memory %s\n",
                        verdict(us.wallMs / them.wallMs, kMultipartVsCurlGoal).c_str(),
                        (format("%.0f µs", idle.reports.reportUs) +
                         (idle.reports.reportUs <= kReportGoalUs ? " (met, ≤ 100 µs)"
                                                                 : " (**missed**, ≤ 100 µs)"))
                            .c_str(),
                        verdict((us.peakMb - idle.smallPeakMb(Contender::WindowUpload)) / bodyMb,
                                kMemoryGoal)
                            .c_str());
        }
    }
}

}  // namespace bench
