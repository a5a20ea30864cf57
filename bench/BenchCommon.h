#pragma once

// What the benchmark's parts share: its constants, the test files, one run's figures and the
// contenders compared.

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
// Goals: the JSON post (the real program, its waits taken out) no slower than curl
// --data-binary and within 1.1× the floor; the multipart upload, beyond its pauses, within 2×
// curl -F; each progress report under 100 µs beyond its pause; peak memory above the idle
// program at most 1.1× the file (the JSON post) or 1.1× its body (the multipart upload).
constexpr double kJsonVsCurlGoal = 1.0;
constexpr double kJsonVsFloorGoal = 1.1;
constexpr double kMultipartVsCurlGoal = 2.0;
constexpr double kReportGoalUs = 100.0;
constexpr double kMemoryGoal = 1.1;
constexpr const char* kCurl = "/usr/bin/curl";
constexpr const char* kDd = "/usr/bin/dd";
constexpr const char* kFieldName = "field";

// A generated data file and what each contender must deliver of it.
struct TestFile {
    std::string label;
    fs::path path;
    std::uint64_t size = 0;
    std::uint64_t lines = 0;
    bool large = false;
    // The body the JSON post sends, as a file: no mark, no line breaks, UTF-8. The floor's
    // steps write and send it.
    fs::path flatPath;
    std::uint64_t flatSize = 0;
    // What curl --data-binary posts: the file itself, or for a marked file the same JSON
    // unmarked in UTF-8 (curl sends bytes as they are).
    fs::path curlJsonPath;
};

// One run of one process.
struct RunResult {
    bool ok = false;
    std::string problem;
    double wallMs = 0;       // the child's own figure, or fork-to-reap
    double pauseMs = 0;      // what the multipart upload's pauses took, each timed as it ran
    double reportUs = 0;     // one progress report beyond its pause (the --reports child)
    double reportHotUs = 0;  // the same, back to back without pauses
    double floorUs = 0;      // the machine's floor: a walk through 256 KB after a 10 ms pause
    double floorHotUs = 0;   // the same walk back to back
    long peakKb = 0;         // ru_maxrss of the child
    double cpuMs = 0;        // user + system time of the whole child process
};

// Everything timed: the two transfers by each side, the steps of the floor, and the idle
// programs whose memory the others are measured above.
enum class Contender {
    RealJson,      // the program end to end (start, window, post, close), its waits taken out
    WindowJson,    // UploadFileJson in a running window, and the paint that shows the file
    CurlData,      // curl --data-binary @FILE
    FloorRead,     // the data file read alone (dd to /dev/null)
    FloorWrite,    // the one-line copy written durably alone (dd, direct, fsync)
    FloorSend,     // the body sent alone (curl -T of the one-line copy)
    WindowUpload,  // UploadFile in a running window, its pauses taken out
    CurlForm,      // curl -F field=@FILE
};

struct Case {
    const TestFile* file;
    Contender contender;
    std::vector<RunResult> runs;
};

bool isJsonSide(Contender contender);
const char* contenderName(Contender contender);

}  // namespace bench
