// How soon after its start a run still logs its stop: starts the program given after the delay
// (in microseconds), sends it SIGTERM that long after its exec, waits for it and prints how it
// ended and the first line of TavrelResults.log in the current folder. Built and run by hand,
// 20 runs 2 ms after the start, from a folder of their own:
//
//   g++ -O2 -o /tmp/stop-at-start tools/stop-at-start.cpp
//   export QT_QPA_PLATFORM=offscreen
//   for i in $(seq 20); do rm -f *.log; /tmp/stop-at-start 2000 PATH/build/ProjectTavrel
//   http://127.0.0.1:1/x Nightly NOFILE; done
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s DELAY_US PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    const long delay = std::atol(argv[1]);
    // Closed by the exec: its end says the program has started.
    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0) {
        return 1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(started[0]);
        execv(argv[2], argv + 2);
        _exit(127);
    }
    close(started[1]);
    char byte = 0;
    [[maybe_unused]] const ssize_t got = read(started[0], &byte, 1);
    if (delay > 0) {
        usleep(static_cast<useconds_t>(delay));
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    char line[300] = "(no results file)\n";
    if (FILE* results = std::fopen("TavrelResults.log", "r")) {
        if (std::fgets(line, sizeof line, results) == nullptr) {
            std::snprintf(line, sizeof line, "(empty results file)\n");
        }
        std::fclose(results);
    }
    std::printf("%s %d: %s", WIFSIGNALED(status) ? "signal" : "exit",
                WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status), line);
    return 0;
}
