/*
 * Runs one command as a child process and turns its exit status, resource usage and printed text
 * into a RunResult. Everything the child needs is built first, then it is forked, its output is
 * read to the end, and only then is it reaped. Failing to make the pipe or to fork throws, while a
 * child that fails comes back as a result with ok unset and the reason in problem. No state is
 * kept between calls, but the stderr log has a fixed name in workDir, so two runs at once need
 * separate folders.
 */
#include "BenchRuns.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>

namespace bench {

using Clock = std::chrono::steady_clock;

RunResult runProcess(const std::vector<std::string>& args, const fs::path& workDir,
                     bool childReportsTime, const std::vector<std::string>& extraEnvironment) {
    RunResult result;
    // These pointers borrow the strings in args, which has to hold at least the program's path
    // because argv[0] is what gets executed.
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // Made before the fork: the child may only make async-signal-safe calls.
    std::vector<char*> envp;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        envp.push_back(*entry);
    }
    for (const std::string& entry : extraEnvironment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    const std::string dir = workDir.string();
    const std::string errPath = (workDir / "child-stderr.log").string();

    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
    }
    const int errFd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Close-on-exec keeps the original pipe descriptors out of the new program; the copy dup2 puts
    // on stdout does not inherit the flag, so it survives the exec.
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
            // _exit skips the exit handlers and stdio buffers copied from the parent. 126 marks a
            // folder that could not be entered, 127 a program that could not be started.
            _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    // The parent must drop its own write end, or the read loop below would never see end of file.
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
    // Drained before the wait: a child that filled the pipe would block on its write and never
    // exit.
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

    // Peak and CPU time are already stored here, so a failed run carries them too.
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
        // 11 is the length of the key with its space, so "elapsed_us 12500" gives 12.5 ms. The
        // figures after it are optional, and those named report or floor stay in microseconds.
        result.wallMs = std::strtod(output.c_str() + at + 11, nullptr) / 1000.0;
        if (const auto pause = output.find("pause_us "); pause != std::string::npos) {
            result.pauseMs = std::strtod(output.c_str() + pause + 9, nullptr) / 1000.0;
        }
        if (const auto report = output.find("report_us "); report != std::string::npos) {
            result.reportUs = std::strtod(output.c_str() + report + 10, nullptr);
        }
        if (const auto hot = output.find("report_hot_us "); hot != std::string::npos) {
            result.reportHotUs = std::strtod(output.c_str() + hot + 14, nullptr);
        }
        if (const auto floor = output.find("floor_us "); floor != std::string::npos) {
            result.floorUs = std::strtod(output.c_str() + floor + 9, nullptr);
        }
        if (const auto floor = output.find("floor_hot_us "); floor != std::string::npos) {
            result.floorHotUs = std::strtod(output.c_str() + floor + 13, nullptr);
        }
    } else {
        result.wallMs = processMs;
    }
    result.ok = true;
    return result;
}

}  // namespace bench
