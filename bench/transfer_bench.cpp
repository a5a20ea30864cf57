// Compares the window's two file transfers with the curl command line on large files: wall time
// and peak memory. Every run is its own process, so each peak belongs to one run only; the
// window runs re-execute this binary in a child mode.
//
//   transfer_bench [--size-mb N[,N...]] [--repeats N] [--files KIND[,KIND...]]
//                  [--transfers json,multipart]
//                                                      the whole comparison (driver)
//   transfer_bench --idle                            window shown and painted, no transfer
//   transfer_bench --json FILE URL                   UploadFileJson, then one paint
//   transfer_bench --multipart FILE URL              UploadFile, then one paint
//
// A child prints "elapsed_us N": the wall time of the transfer call (and of the paint that
// shows the file, for the JSON post). The multipart child first sleeps up to kPauseSample of
// its upload's 10 ms pauses and prints "pause_us N", what all of them take at that rate on this
// machine, so they can be taken out of its time. curl is timed from fork to reap, start-up
// included.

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
#include "BenchReport.h"
#include "BenchRuns.h"
#include "RecordingServer.h"

namespace bench {

namespace {

std::vector<std::string> commandFor(const Case& c, const std::string& self,
                                    const std::string& url) {
    const std::string path = c.file->path.string();
    if (c.side == Side::Ours) {
        return {self, c.transfer == Transfer::Json ? "--json" : "--multipart", path, url};
    }
    if (c.transfer == Transfer::Json) {
        // Appended rather than "@" + path: GCC 12 warns falsely about the latter (-Wrestrict).
        std::string data = "@";
        data += c.file->curlJsonPath.string();
        return {kCurl,
                "-s",
                "-o",
                "/dev/null",
                "--data-binary",
                data,
                "-H",
                "Content-Type: application/json",
                url};
    }
    return {kCurl, "-s", "-o", "/dev/null", "-F", std::string(kFieldName) + "=@" + path, url};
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

double loadAverage() {
    double load[3] = {0, 0, 0};
    return getloadavg(load, 3) < 0 ? -1 : load[0];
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

    const double startLoad = loadAverage();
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

    tavrel::test::RecordingServer server;
    server.setKeepBodies(false);
    const std::string url = server.url("/upload");

    std::vector<Case> cases;
    for (const TestFile& file : files) {
        for (const Transfer transfer : {Transfer::Json, Transfer::Multipart}) {
            if ((transfer == Transfer::Json && !options.json) ||
                (transfer == Transfer::Multipart && !options.multipart)) {
                continue;
            }
            for (const Side side : {Side::Ours, Side::Curl}) {
                cases.push_back({&file, transfer, side, {}});
            }
        }
    }

    int mismatches = 0;
    int failures = 0;
    std::vector<RunResult> idleRuns;
    // Rounds rather than one case after another, so a burst of load elsewhere on the machine
    // spreads over all cases instead of landing on one.
    for (int round = 1; round <= options.repeats; ++round) {
        std::printf("Round %d of %d\n", round, options.repeats);
        std::fflush(stdout);
        idleRuns.push_back(runProcess({self, "--idle"}, workDir, true));
        if (!idleRuns.back().ok) {
            std::printf("  idle run FAILED: %s\n", idleRuns.back().problem.c_str());
            ++failures;
        }
        for (Case& c : cases) {
            const std::size_t before = server.requestCount();
            RunResult run = runProcess(commandFor(c, self, url), workDir, c.side == Side::Ours);
            const char* name =
                c.side == Side::Ours
                    ? (c.transfer == Transfer::Json ? "UploadFileJson" : "UploadFile")
                    : (c.transfer == Transfer::Json ? "curl --data-binary" : "curl -F");
            if (!run.ok) {
                std::printf("  %s %s: run FAILED: %s\n", name, c.file->path.filename().c_str(),
                            run.problem.c_str());
                ++failures;
            }
            const std::uint64_t expected = expectedBodyBytes(c);
            const auto last = server.lastRequest();
            const std::size_t received = server.requestCount() - before;
            if (received != 1 || !last || last->bodySize != expected) {
                std::printf(
                    "  !!! BYTE COUNT MISMATCH: %s %s: %zu request(s), last body %zu "
                    "bytes, expected 1 request of %llu bytes\n",
                    name, c.file->path.filename().c_str(), received, last ? last->bodySize : 0,
                    static_cast<unsigned long long>(expected));
                ++mismatches;
                run.ok = false;
            }
            c.runs.push_back(std::move(run));
        }
    }

    const Summary idle = summarize(idleRuns);
    std::time_t now = std::time(nullptr);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d", std::localtime(&now));
    std::printf(
        "\n%s, %ld cores, load average %.2f at the start and %.2f at the end; median of %d runs "
        "each.\n",
        date, sysconf(_SC_NPROCESSORS_ONLN), startLoad, loadAverage(), options.repeats);
    std::printf(
        "Idle window (QApplication + TForm1 shown and painted): peak RSS %.1f MB, "
        "process CPU %.0f ms.\n",
        idle.peakMb, idle.cpuMs);
    std::printf(
        "Our times are the transfer call inside a running window; curl's are whole "
        "processes, start-up included. UploadFile's wall time is shown less its "
        "10 ms pause per %llu-byte block, as long as those sleeps take in the same process "
        "(up to %lld of them timed just before the upload). Process CPU is user + system time "
        "of the whole child, start-up included.\n",
        static_cast<unsigned long long>(kUploadBlock), static_cast<long long>(kPauseSample));
    for (const TestFile& file : files) {
        printTable(file, cases, idle.peakMb);
    }

    if (mismatches > 0 || failures > 0) {
        std::printf(
            "\n!!! %d byte count mismatch(es), %d failed run(s): the figures above are "
            "not trustworthy.\n",
            mismatches, failures);
        return 1;
    }
    std::printf("\nEvery run delivered the expected number of bytes.\n");
    return 0;
}

}  // namespace

}  // namespace bench

int main(int argc, char** argv) {
    if (argc >= 2 &&
        (std::string_view(argv[1]) == "--idle" || std::string_view(argv[1]) == "--json" ||
         std::string_view(argv[1]) == "--multipart")) {
        return bench::runChild(argc, argv);
    }
    const std::optional<bench::Options> options = bench::parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: %s [--size-mb N[,N...]] [--repeats N] [--files KIND[,KIND...]]\n"
                     "          [--transfers json,multipart]\n"
                     "  compares UploadFileJson and UploadFile with curl on files of each size\n"
                     "  in MB (default 50) against a loopback server, N runs each (default 3);\n"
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