#pragma once

// What the benchmark's parts share: its constants, the test files, one run's figures and the
// cases compared.

#include <QtGlobal>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

constexpr std::uint64_t kSmallSize = 4000;
// UploadFile reads in blocks of this size and pauses after each one.
constexpr std::uint64_t kUploadBlock = 131072;
constexpr double kPauseMsPerBlock = 10.0;
// Pauses timed to know what one really takes; a 1 GB upload makes 7630 of them.
constexpr qint64 kPauseSample = 500;
// Goals: the JSON post within 2× curl's time (aiming at 1.5×) and 1.25× the file above idle;
// the multipart upload within 2× curl's time, less its pauses, and 2× the file.
constexpr double kJsonTimeGoal = 2.0;
constexpr double kJsonTimeAim = 1.5;
constexpr double kJsonMemoryGoal = 1.25;
constexpr double kMultipartTimeGoal = 2.0;
constexpr double kMultipartMemoryGoal = 2.0;
constexpr const char* kCurl = "/usr/bin/curl";
constexpr const char* kFieldName = "field";

// A generated data file and what each transfer must deliver of it.
struct TestFile {
    std::string label;
    fs::path path;
    std::uint64_t size = 0;
    std::uint64_t lines = 0;
    std::uint64_t breakBytes = 0;  // CR and LF bytes, which the JSON post leaves out
    bool large = false;
    std::uint64_t jsonBodyBytes = 0;  // what the JSON post sends: no mark, no breaks, UTF-8
    // What curl posts beside the JSON post: the file itself, or for a marked file the same JSON
    // unmarked in UTF-8 (curl sends bytes as they are, and cannot take 2 GB from a file).
    fs::path curlJsonPath;
};

// One run of one process.
struct RunResult {
    bool ok = false;
    std::string problem;
    double wallMs = 0;   // the child's own figure, or fork-to-reap
    double pauseMs = 0;  // what the multipart upload's pauses take, measured by the child
    long peakKb = 0;     // ru_maxrss of the child
    double cpuMs = 0;    // user + system time of the whole child process
};

enum class Transfer { Json, Multipart };
enum class Side { Ours, Curl };

// One transfer of one file by one side, and its runs.
struct Case {
    const TestFile* file;
    Transfer transfer;
    Side side;
    std::vector<RunResult> runs;
};

}  // namespace bench
