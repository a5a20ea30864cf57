#pragma once

// Another program started by a test on Linux: tinyproxy, the curl command line. On Windows
// neither exists, and the tests that need them skip.

#ifndef _WIN32
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef _WIN32
extern char** environ;
#endif

namespace tavrel::test {

// The program's full path on PATH, or empty.
inline std::string FindOnPath(const std::string& name) {
#ifdef _WIN32
    (void)name;
    return {};
#else
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return {};
#endif
}

#ifndef _WIN32
// A child process with the test's environment and `extra` variables ("NAME=value") before it;
// ended with SIGTERM and waited for when the object goes.
class ChildProgram {
  public:
    ChildProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extra = {}) {
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        std::vector<char*> env;
        for (const std::string& e : extra) {
            env.push_back(const_cast<char*>(e.c_str()));
        }
        for (char** e = environ; *e != nullptr; ++e) {
            env.push_back(*e);
        }
        env.push_back(nullptr);
        if (posix_spawn(&pid_, argv.front().c_str(), nullptr, nullptr, args.data(), env.data()) !=
            0) {
            pid_ = -1;
        }
    }
    ~ChildProgram() {
        if (pid_ > 0 && !waited_) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool started() const { return pid_ > 0; }
    // Waits for the end; the exit code, or -1 when it did not exit by itself.
    int wait() {
        int status = 0;
        waited_ = waitpid(pid_, &status, 0) == pid_;
        return waited_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t pid_ = -1;
    bool waited_ = false;
};
#endif

}  // namespace tavrel::test
