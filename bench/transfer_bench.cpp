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

#include <QApplication>
#include <QFileInfo>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QThread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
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

#include "CommandLine.h"
#include "RecordingServer.h"
#include "TForm1.h"
#include "UserDialogs.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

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

// ------------------------------------------------------------------------------------------
// Child mode: one window, at most one transfer.

// Nobody can answer a dialog here; an error dialog would mean the run is not what we measure.
class SilentDialogs : public UserDialogs {
  public:
    void showMessage(QWidget* /*parent*/, const QString& /*text*/) override {}
    ErrorChoice showError(QWidget* /*parent*/, const QString& message) override {
        std::fprintf(stderr, "error dialog: %s\n", message.toLocal8Bit().constData());
        failed = true;
        return ErrorChoice::Ignore;
    }
    bool failed = false;
};

void paint(QWidget& widget) {
    const QPixmap shot = widget.grab();
    if (shot.isNull()) {
        throw std::runtime_error("the window could not be painted");
    }
}

int runChild(int argc, char** argv) {
    const std::string mode = argv[1];
    const bool idle = mode == "--idle" && argc == 2;
    const bool json = mode == "--json" && argc == 4;
    const bool multipart = mode == "--multipart" && argc == 4;
    if (!idle && !json && !multipart) {
        std::fprintf(stderr, "unknown child mode %s (or wrong argument count)\n", argv[1]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    SilentDialogs dialogs;
    TForm1 form(ReadCommandLine(QStringList{}), dialogs);
    form.show();
    QCoreApplication::processEvents();
    // A real run shows its window for seconds before the transfer, so the first paint is not
    // part of the transfer's cost; it is part of the idle baseline.
    paint(form);

    long long elapsedUs = 0;
    bool ok = true;
    if (!idle) {
        const QString file = QString::fromLocal8Bit(argv[2]);
        const QString url = QString::fromLocal8Bit(argv[3]);
        if (multipart) {
            // The same sleeps the upload's progress reports make, timed on their own.
            const qint64 blocks = (QFileInfo(file).size() + static_cast<qint64>(kUploadBlock) - 1) /
                                  static_cast<qint64>(kUploadBlock);
            const qint64 sampled = std::min(blocks, kPauseSample);
            const auto sleepStart = Clock::now();
            for (qint64 i = 0; i < sampled; ++i) {
                QThread::msleep(static_cast<unsigned long>(kPauseMsPerBlock));
            }
            const auto sampleUs =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sleepStart)
                    .count();
            std::printf("pause_us %lld\n",
                        sampled > 0 ? static_cast<long long>(sampleUs * blocks / sampled) : 0LL);
        }
        try {
            const auto start = Clock::now();
            if (json) {
                ok = form.UploadFileJson(url, kFieldName, "bench", file);
                // The view now holds the whole file; showing it is part of the post.
                paint(form);
            } else {
                ok = form.UploadFile(url, kFieldName, "bench", file);
            }
            elapsedUs =
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
            if (multipart) {
                paint(form);
            }
        } catch (const std::exception& error) {
            std::fprintf(stderr, "transfer threw: %s\n", error.what());
            return 1;
        }
        if (!ok) {
            std::fprintf(stderr, "transfer reported failure: %s\n",
                         form.ErrMsg.toLocal8Bit().constData());
        }
    }
    std::printf("elapsed_us %lld\n", elapsedUs);
    std::fflush(stdout);
    return ok && !dialogs.failed ? 0 : 1;
}

// ------------------------------------------------------------------------------------------
// Driver: test files, one child process per run, the table.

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

// Vehicle records, the kind of export the program pushes; varied enough that lines differ.
std::string vehicleRecord(std::uint64_t id, bool pretty) {
    static constexpr const char* kMakes[] = {"Renault",    "Peugeot", "Citroen", "Dacia",
                                             "Volkswagen", "Toyota",  "Skoda"};
    static constexpr const char* kModels[] = {"Clio", "308",   "C3",     "Sandero",
                                              "Golf", "Yaris", "Octavia"};
    static constexpr const char* kFuels[] = {"diesel", "essence", "hybride", "electrique"};
    const std::uint64_t mix = id * 2654435761u;
    const std::string vin = "VF1" + std::to_string(10000000000000ULL + mix % 89999999999999ULL);
    const std::pair<const char*, std::string> fields[] = {
        {"id", std::to_string(id)},
        {"vin", "\"" + vin + "\""},
        {"make", std::string("\"") + kMakes[mix % 7] + "\""},
        {"model", std::string("\"") + kModels[(mix >> 3) % 7] + "\""},
        {"year", std::to_string(2008 + (mix >> 5) % 17)},
        {"km", std::to_string((mix >> 7) % 250000)},
        {"price", std::to_string(2000 + (mix >> 11) % 48000)},
        {"fuel", std::string("\"") + kFuels[(mix >> 13) % 4] + "\""},
    };
    std::string out = pretty ? "  {\r\n" : "{";
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        const bool last = i + 1 == std::size(fields);
        out.append(pretty ? "    \"" : "\"").append(fields[i].first);
        out.append(pretty ? "\": " : "\":").append(fields[i].second);
        if (!last) {
            out.push_back(',');
        }
        if (pretty) {
            out.append("\r\n");
        }
    }
    out += pretty ? "  }" : "}";
    return out;
}

// A JSON array of vehicle records of about targetSize bytes; pretty-printed with CR LF line
// ends, or all on one line without any line break.
TestFile writeJsonFile(const fs::path& path, std::string label, std::uint64_t targetSize,
                       bool pretty) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string chunk;
    std::uint64_t written = 0;
    const auto flush = [&] {
        out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        written += chunk.size();
        chunk.clear();
    };
    chunk = pretty ? "[\r\n" : "[";
    const std::string separator = pretty ? ",\r\n" : ",";
    for (std::uint64_t id = 1;; ++id) {
        chunk += vehicleRecord(id, pretty);
        if (written + chunk.size() + 300 >= targetSize) {
            break;
        }
        chunk += separator;
        if (chunk.size() >= (1u << 20)) {
            flush();
        }
    }
    chunk += pretty ? "\r\n]\r\n" : "]";
    flush();
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }

    TestFile file{
        std::move(label), path, fs::file_size(path), 0, 0, targetSize > kSmallSize, 0, path};
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    char lastByte = '\n';
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount()) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            file.lines += buffer[static_cast<std::size_t>(i)] == '\n';
            file.breakBytes += buffer[static_cast<std::size_t>(i)] == '\n' ||
                               buffer[static_cast<std::size_t>(i)] == '\r';
        }
        if (in.gcount() > 0) {
            lastByte = buffer[static_cast<std::size_t>(in.gcount() - 1)];
        }
    }
    // A text that does not end with a line break has one more line.
    file.lines += lastByte != '\n' && file.size > 0;
    file.jsonBodyBytes = file.size - file.breakBytes;
    return file;
}

// The same JSON as `source` (ASCII) as Windows tools save it: with a UTF-8 mark (Notepad,
// Set-Content) or in UTF-16 LE with a mark (PowerShell 5's Out-File).
TestFile writeMarkedCopy(const TestFile& source, const fs::path& path, std::string label,
                         bool utf16) {
    std::ifstream in(source.path, std::ios::binary);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(utf16 ? "\xFF\xFE" : "\xEF\xBB\xBF", utf16 ? 2 : 3);
    std::vector<char> buffer(1 << 20);
    std::vector<char> wide(2 << 20, '\0');
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount()) {
        const auto got = static_cast<std::size_t>(in.gcount());
        if (!utf16) {
            out.write(buffer.data(), static_cast<std::streamsize>(got));
            continue;
        }
        for (std::size_t i = 0; i < got; ++i) {
            wide[2 * i] = buffer[i];
        }
        out.write(wide.data(), static_cast<std::streamsize>(2 * got));
    }
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    TestFile file = source;
    file.label = std::move(label);
    file.path = path;
    file.size = fs::file_size(path);
    return file;
}

struct RunResult {
    bool ok = false;
    std::string problem;
    double wallMs = 0;   // the child's own figure, or fork-to-reap
    double pauseMs = 0;  // what the multipart upload's pauses take, measured by the child
    long peakKb = 0;     // ru_maxrss of the child
    double cpuMs = 0;    // user + system time of the whole child process
};

// Forks and execs args[0] in workDir, stdout into a pipe and stderr into a file (shown only
// when the run fails). wait4 gives the child's own peak resident size.
RunResult runProcess(const std::vector<std::string>& args, const fs::path& workDir,
                     bool childReportsTime) {
    RunResult result;
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const std::string dir = workDir.string();
    const std::string errPath = (workDir / "child-stderr.log").string();

    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    fcntl(out[0], F_SETFD, FD_CLOEXEC);
    fcntl(out[1], F_SETFD, FD_CLOEXEC);

    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec: the parent has server threads.
        dup2(out[1], STDOUT_FILENO);
        if (errFd >= 0) {
            dup2(errFd, STDERR_FILENO);
        }
        if (chdir(dir.c_str()) != 0) {
            _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    if (errFd >= 0) {
        close(errFd);
    }
    if (pid < 0) {
        close(out[0]);
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    }
    std::string output;
    char buffer[512];
    for (;;) {
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const double processMs =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    result.peakKb = usage.ru_maxrss;
    result.cpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;

    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result.problem = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                           : "killed by signal " + std::to_string(WTERMSIG(status));
        std::ifstream err(errPath);
        std::string line;
        while (std::getline(err, line)) {
            result.problem += "\n      " + line;
        }
        return result;
    }
    if (childReportsTime) {
        const auto at = output.find("elapsed_us ");
        if (at == std::string::npos) {
            result.problem = "child printed no time: " + output;
            return result;
        }
        result.wallMs = std::strtod(output.c_str() + at + 11, nullptr) / 1000.0;
        if (const auto pause = output.find("pause_us "); pause != std::string::npos) {
            result.pauseMs = std::strtod(output.c_str() + pause + 9, nullptr) / 1000.0;
        }
    } else {
        result.wallMs = processMs;
    }
    result.ok = true;
    return result;
}

enum class Transfer { Json, Multipart };
enum class Side { Ours, Curl };

struct Case {
    const TestFile* file;
    Transfer transfer;
    Side side;
    std::vector<RunResult> runs;
};

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

struct Summary {
    double wallMs = 0;
    double pauseMs = 0;
    double peakMb = 0;
    double cpuMs = 0;
    int failures = 0;
};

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

double pausesMs(std::uint64_t size) {
    return static_cast<double>((size + kUploadBlock - 1) / kUploadBlock) * kPauseMsPerBlock;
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

std::vector<std::string> commandFor(const Case& c, const std::string& self,
                                    const std::string& url) {
    const std::string path = c.file->path.string();
    if (c.side == Side::Ours) {
        return {self, c.transfer == Transfer::Json ? "--json" : "--multipart", path, url};
    }
    if (c.transfer == Transfer::Json) {
        return {kCurl,
                "-s",
                "-o",
                "/dev/null",
                "--data-binary",
                "@" + c.file->curlJsonPath.string(),
                "-H",
                "Content-Type: application/json",
                url};
    }
    return {kCurl, "-s", "-o", "/dev/null", "-F", std::string(kFieldName) + "=@" + path, url};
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

int main(int argc, char** argv) {
    if (argc >= 2 &&
        (std::string_view(argv[1]) == "--idle" || std::string_view(argv[1]) == "--json" ||
         std::string_view(argv[1]) == "--multipart")) {
        return runChild(argc, argv);
    }
    const std::optional<Options> options = parseOptions(argc, argv);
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
        return runDriver(*options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "transfer_bench: %s\n", error.what());
        return 2;
    }
}
