// Compares the window's two file transfers with the curl command line and with this machine's
// floor for the same work, on large files: wall time and peak memory. Every run is its own
// process, so each peak belongs to one run only; the window runs re-execute this binary in a
// child mode, and the program end to end is the real one with its waits shortened.
//
//   transfer_bench [--size-mb N[,N...]] [--repeats N] [--files KIND[,KIND...]]
//                  [--transfers json,multipart]
//                                                      the whole comparison (driver)
//   transfer_bench --idle                            window shown and painted, no transfer
//   transfer_bench --json FILE URL                   UploadFileJson, then one paint
//   transfer_bench --multipart FILE URL              UploadFile, then one paint
//   transfer_bench --reports N                       N progress reports, timed without their pauses
//   transfer_bench --receiver                        the receiver alone, for a profiler's runs:
//                                                    prints its URL, serves until stdin closes
//
// Everything talks to a receiver on loopback that reads each body whole before it answers
// (BenchReceiver.h). A window child prints "elapsed_us N": the wall time of the transfer call
// (and of the paint that shows the file, for the JSON post); the upload also prints
// "pause_us N", what its pauses took, each timed as it ran, which is taken out of its time.
// Everything else is timed from fork to reap, start-up included.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "BenchChild.h"
#include "BenchCommon.h"
#include "BenchFiles.h"
#include "BenchReceiver.h"
#include "BenchReport.h"
#include "BenchRuns.h"

namespace bench {

namespace {

// The one-line copy the JSON post leaves beside the data file.
fs::path copyOf(const TestFile& file) {
    fs::path copy = file.path;
    return copy.replace_extension(".json");
}

std::vector<std::string> commandFor(const Case& c, const std::string& self, const std::string& url,
                                    const fs::path& floorCopy) {
    const std::string path = c.file->path.string();
    const std::string flat = c.file->flatPath.string();
    // Appended rather than "@" + path: GCC 12 warns falsely about the latter (-Wrestrict).
    std::string data = "@";
    data += c.file->curlJsonPath.string();
    switch (c.contender) {
        case Contender::RealJson:
            return {TAVREL_PROGRAM_BINARY, url, "bench", path};
        case Contender::WindowJson:
            return {self, "--json", path, url};
        case Contender::CurlData:
            return {kCurl,
                    "-s",
                    "-S",
                    "-f",
                    "-o",
                    "/dev/null",
                    "--data-binary",
                    data,
                    "-H",
                    "Content-Type: application/json",
                    url};
        case Contender::FloorRead:
            return {kDd, "if=" + path, "of=/dev/null", "bs=1M", "status=none"};
        case Contender::FloorWrite:
            return {kDd,          "if=" + flat, "of=" + floorCopy.string(), "bs=4M", "oflag=direct",
                    "conv=fsync", "status=none"};
        case Contender::FloorSend:
            return {kCurl, "-s", "-S", "-f", "-o", "/dev/null", "-T", flat, url};
        case Contender::WindowUpload:
            return {self, "--multipart", path, url};
        case Contender::CurlForm:
            return {kCurl, "-s",        "-S", "-f",
                    "-o",  "/dev/null", "-F", std::string(kFieldName) + "=@" + path,
                    url};
    }
    return {};
}

// What the receiver must have got from this contender: the method and the bytes (of the part's
// content, for a form); none for the steps that send nothing.
struct Expected {
    bool sends = true;
    std::uint64_t bytes = 0;
};

Expected expectedFor(const Case& c) {
    switch (c.contender) {
        case Contender::RealJson:
        case Contender::WindowJson:
        case Contender::FloorSend:
            return {true, c.file->flatSize};
        case Contender::CurlData:
            return {true, fs::file_size(c.file->curlJsonPath)};
        case Contender::WindowUpload:
        case Contender::CurlForm:
            return {true, c.file->size};
        case Contender::FloorRead:
        case Contender::FloorWrite:
            return {false, 0};
    }
    return {};
}

// Anonymous memory only: file-backed pages are not copied into a forked child.
double anonymousResidentMb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("RssAnon:", 0) == 0) {
            return std::strtod(line.c_str() + 8, nullptr) * 1024.0 / 1e6;
        }
    }
    return 0;
}

std::string loadAverages() {
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) < 0) {
        return "unknown";
    }
    return format("%.2f", load[0]) + ", " + format("%.2f", load[1]) + ", " +
           format("%.2f", load[2]);
}

double availableMemoryGb() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        if (line.rfind("MemAvailable:", 0) == 0) {
            return std::strtod(line.c_str() + 13, nullptr) * 1024.0 / 1e9;
        }
    }
    return 0;
}

// Runs one case, checks what the receiver got and what was left on the disk, and tidies up.
RunResult runCase(const Case& c, const std::string& self, const std::string& url,
                  const fs::path& workDir, const BenchReceiver& receiver, int& mismatches) {
    const fs::path floorCopy = workDir / "floor-copy.json";
    const std::size_t before = receiver.count();
    const bool windowChild =
        c.contender == Contender::WindowJson || c.contender == Contender::WindowUpload;
    const std::vector<std::string> environment =
        c.contender == Contender::RealJson ? std::vector<std::string>{"TAVREL_TEST_SEAMS=tick-ms=1"}
                                           : std::vector<std::string>{};
    RunResult run =
        runProcess(commandFor(c, self, url, floorCopy), workDir, windowChild, environment);
    const char* name = contenderName(c.contender);
    const std::string file = c.file->path.filename().string();
    if (!run.ok) {
        std::printf("  %s, %s: run FAILED: %s\n", name, file.c_str(), run.problem.c_str());
    }
    const Expected expected = expectedFor(c);
    const std::optional<Received> got = receiver.last();
    const std::size_t requests = receiver.count() - before;
    std::string wrong;
    if (expected.sends && run.ok &&
        (requests != 1 || !got || !got->problem.empty() || got->contentBytes != expected.bytes)) {
        wrong = std::to_string(requests) + " request(s), " +
                (got ? std::to_string(got->contentBytes) + " bytes" +
                           (got->problem.empty() ? "" : ", " + got->problem)
                     : std::string("nothing")) +
                "; expected 1 request of " + std::to_string(expected.bytes) + " bytes";
    }
    // The copies must be there, whole, once the run has said it succeeded.
    const auto checkCopy = [&](const fs::path& copy, std::uint64_t size) {
        std::error_code error;
        const std::uint64_t found = fs::file_size(copy, error);
        if (run.ok && (error || found != size)) {
            wrong += (wrong.empty() ? "" : "; ") + copy.filename().string() + " has " +
                     (error ? std::string("no size") : std::to_string(found)) + " bytes, not " +
                     std::to_string(size);
        }
        fs::remove(copy, error);
    };
    if (c.contender == Contender::RealJson || c.contender == Contender::WindowJson) {
        checkCopy(copyOf(*c.file), c.file->flatSize + (c.file->flatSize > 0 ? 2 : 0));
    } else if (c.contender == Contender::FloorWrite) {
        checkCopy(floorCopy, c.file->flatSize);
    }
    if (!wrong.empty()) {
        std::printf("  !!! MISMATCH: %s, %s: %s\n", name, file.c_str(), wrong.c_str());
        ++mismatches;
        run.ok = false;
    }
    return run;
}

// The kinds of data file measured at each size.
constexpr const char* kFileKinds[] = {"pretty", "oneline", "utf8mark", "utf16"};

struct Options {
    std::vector<double> sizesMb = {50};
    int repeats = 3;
    std::vector<std::string> kinds{std::begin(kFileKinds), std::end(kFileKinds)};
    bool json = true;
    bool multipart = true;
};

// "a,b,c" as its parts.
std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> parts;
    for (std::size_t from = 0; from <= list.size();) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        parts.push_back(list.substr(from, comma - from));
        from = comma + 1;
    }
    return parts;
}

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--size-mb" && i + 1 < argc) {
            options.sizesMb.clear();
            for (const std::string& part : splitList(argv[++i])) {
                const double size = std::atof(part.c_str());
                if (size <= 0) {
                    return std::nullopt;
                }
                options.sizesMb.push_back(size);
            }
        } else if (arg == "--files" && i + 1 < argc) {
            options.kinds = splitList(argv[++i]);
            for (const std::string& kind : options.kinds) {
                if (std::find(std::begin(kFileKinds), std::end(kFileKinds), kind) ==
                    std::end(kFileKinds)) {
                    return std::nullopt;
                }
            }
        } else if (arg == "--transfers" && i + 1 < argc) {
            options.json = options.multipart = false;
            for (const std::string& transfer : splitList(argv[++i])) {
                if (transfer == "json") {
                    options.json = true;
                } else if (transfer == "multipart") {
                    options.multipart = true;
                } else {
                    return std::nullopt;
                }
            }
        } else if (arg == "--repeats" && i + 1 < argc) {
            options.repeats = std::atoi(argv[++i]);
        } else {
            return std::nullopt;
        }
    }
    if (options.sizesMb.empty() || options.repeats <= 0) {
        return std::nullopt;
    }
    return options;
}

// The driver's folder for the test files and the children's logs, gigabytes at the larger
// sizes: removed however the driver ends, an exception or an early return included.
class ScratchDir {
  public:
    ScratchDir() {
        std::string name = (fs::temp_directory_path() / "transfer_bench.XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr) {
            throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
        }
        path_ = name;
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

int runDriver(const Options& options) {
    char selfPath[4096];
    const ssize_t selfLength = readlink("/proc/self/exe", selfPath, sizeof selfPath - 1);
    if (selfLength <= 0) {
        std::fprintf(stderr, "cannot find this program's own path\n");
        return 2;
    }
    const std::string self(selfPath, static_cast<std::size_t>(selfLength));

    const ScratchDir scratch;
    const fs::path& workDir = scratch.path();

    const std::string startLoad = loadAverages();
    const double startMemoryGb = availableMemoryGb();
    std::printf("Generating test files in %s ...\n", workDir.c_str());
    std::fflush(stdout);
    // A list, not a vector: the cases point at the files.
    std::list<TestFile> files;
    for (const double sizeMb : options.sizesMb) {
        const auto size = static_cast<std::uint64_t>(sizeMb * 1e6);
        const std::string tag = format("%g", sizeMb);
        const auto wanted = [&](const char* kind) {
            return std::find(options.kinds.begin(), options.kinds.end(), kind) !=
                   options.kinds.end();
        };
        const bool marked = wanted("utf8mark") || wanted("utf16");
        if (wanted("pretty") || marked) {
            const TestFile pretty =
                writeJsonFile(workDir / ("pretty-" + tag + ".txt"),
                              "Pretty-printed JSON, CR LF line ends", size, true);
            if (wanted("pretty")) {
                files.push_back(pretty);
            }
            if (wanted("utf8mark")) {
                files.push_back(writeMarkedCopy(pretty, workDir / ("utf8mark-" + tag + ".txt"),
                                                "Pretty-printed JSON, UTF-8 with a mark", false));
            }
            if (wanted("utf16")) {
                files.push_back(writeMarkedCopy(pretty, workDir / ("utf16-" + tag + ".txt"),
                                                "Pretty-printed JSON, UTF-16 LE with a mark "
                                                "(twice the bytes; curl posts the UTF-8 file)",
                                                true));
            }
        }
        if (wanted("oneline")) {
            files.push_back(writeJsonFile(workDir / ("oneline-" + tag + ".txt"),
                                          "JSON on a single line", size, false));
        }
    }
    files.push_back(
        writeJsonFile(workDir / "small.txt", "Small pretty-printed JSON", kSmallSize, true));

    // A forked child starts with a copy of this process's anonymous pages, so they are a floor
    // under every peak measured below; they must stay small.
    std::printf("Driver anonymous resident memory: %.1f MB\n", anonymousResidentMb());

    const BenchReceiver receiver;
    const std::string url = receiver.url("/upload");

    std::vector<Case> cases;
    for (const TestFile& file : files) {
        if (options.json) {
            for (const Contender contender :
                 {Contender::RealJson, Contender::WindowJson, Contender::CurlData,
                  Contender::FloorRead, Contender::FloorWrite, Contender::FloorSend}) {
                cases.push_back({&file, contender, {}});
            }
        }
        if (options.multipart) {
            for (const Contender contender : {Contender::WindowUpload, Contender::CurlForm}) {
                cases.push_back({&file, contender, {}});
            }
        }
    }

    int mismatches = 0;
    int failures = 0;
    std::vector<RunResult> idleWindow;
    std::vector<RunResult> idleProgram;
    std::vector<RunResult> reports;
    const auto baseline = [&](std::vector<RunResult>& runs, const std::vector<std::string>& args,
                              bool childReportsTime, const std::vector<std::string>& environment,
                              const char* what) {
        runs.push_back(runProcess(args, workDir, childReportsTime, environment));
        if (!runs.back().ok) {
            std::printf("  %s FAILED: %s\n", what, runs.back().problem.c_str());
            ++failures;
        }
    };
    // Rounds rather than one case after another, and each round in another order, so that a
    // burst of load elsewhere on the machine spreads over all contenders instead of landing on
    // one.
    for (int round = 1; round <= options.repeats; ++round) {
        std::printf("Round %d of %d (load average %s)\n", round, options.repeats,
                    loadAverages().c_str());
        std::fflush(stdout);
        baseline(idleWindow, {self, "--idle"}, true, {}, "idle window");
        baseline(idleProgram, {TAVREL_PROGRAM_BINARY, receiver.url("/notify"), "bench", "NOFILE"},
                 false, {"TAVREL_TEST_SEAMS=tick-ms=1"}, "idle program (NOFILE)");
        baseline(reports, {self, "--reports", "300"}, true, {}, "progress reports");
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const std::size_t at = (i + static_cast<std::size_t>(round - 1) * 3) % cases.size();
            Case& c = cases[round % 2 ? at : cases.size() - 1 - at];
            RunResult run = runCase(c, self, url, workDir, receiver, mismatches);
            failures += run.ok ? 0 : 1;
            c.runs.push_back(std::move(run));
        }
    }

    Baselines idle;
    idle.windowPeakMb = summarize(idleWindow).peakMb;
    idle.programPeakMb = summarize(idleProgram).peakMb;
    idle.reports = summarize(reports);
    for (const Case& c : cases) {
        if (!c.file->large) {
            idle.smallPeaksMb[c.contender] = summarize(c.runs).peakMb;
        }
    }
    std::time_t now = std::time(nullptr);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", std::localtime(&now));
    std::printf(
        "\n%s, %ld cores, %.1f GB of memory available; load average (1, 5, 15 min) %s at the "
        "start and %s at the end; %d rounds, each contender once a round, in another order "
        "each round.\n",
        date, sysconf(_SC_NPROCESSORS_ONLN), startMemoryGb, startLoad.c_str(),
        loadAverages().c_str(), options.repeats);
    std::printf(
        "Idle peaks: the window shown and painted %.1f MB; the program's run with NOFILE "
        "%.1f MB. Peaks are given less the same contender's peak with the file of a few "
        "kilobytes, as a share of the file. A progress report beyond its pause: %.1f µs (median; "
        "%.1f–%.1f), %.1f µs "
        "back to back without pauses. The machine's floor for the same kind of work: a walk "
        "through 256 KB of memory took %.1f µs after a 10 ms pause, %.1f µs back to back.\n",
        idle.windowPeakMb, idle.programPeakMb, idle.reports.reportUs, idle.reports.reportMin,
        idle.reports.reportMax, idle.reports.reportHotUs, idle.reports.floorUs,
        idle.reports.floorHotUs);
    std::printf(
        "The program end to end is timed from fork to exit (start-up, window, post, close; its "
        "schedule ticks every millisecond instead of every second); the window's transfers are "
        "the call alone in a running window, UploadFile's less its pauses as each was timed; "
        "curl and dd are whole processes. The floor is the slowest of its steps, each timed "
        "alone: reading, flattening, writing the copy and sending can overlap.\n");
    for (const TestFile& file : files) {
        printTables(file, cases, idle);
    }

    if (mismatches > 0 || failures > 0) {
        std::printf(
            "\n!!! %d mismatch(es), %d failed run(s): see above; a contender that failed every "
            "run has no figures.\n",
            mismatches, failures);
        return 1;
    }
    std::printf("\nEvery run delivered the expected bytes and left the copy it should.\n");
    return 0;
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
    if (argc >= 2 &&
        (std::string_view(argv[1]) == "--idle" || std::string_view(argv[1]) == "--json" ||
         std::string_view(argv[1]) == "--multipart" || std::string_view(argv[1]) == "--reports")) {
        return bench::runChild(argc, argv);
    }
    if (argc == 2 && std::string_view(argv[1]) == "--receiver") {
        const bench::BenchReceiver receiver;
        std::printf("%s\n", receiver.url("/upload").c_str());
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        std::printf("%zu request(s) served\n", receiver.count());
        return 0;
    }
    const std::optional<bench::Options> options = bench::parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: %s [--size-mb N[,N...]] [--repeats N] [--files KIND[,KIND...]]\n"
                     "          [--transfers json,multipart]\n"
                     "  compares the JSON post and the multipart upload with curl and with this\n"
                     "  machine's floor on files of each size in MB (default 50) against a\n"
                     "  loopback receiver, N rounds (default 3);\n"
                     "  KIND: pretty, oneline, utf8mark, utf16 (default all); both transfers by\n"
                     "  default\n",
                     argv[0]);
        return 2;
    }
    try {
        return bench::runDriver(*options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "transfer_bench: %s\n", error.what());
        return 2;
    }
}