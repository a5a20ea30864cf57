#pragma once

#include <functional>

class TForm1;

// Stand-ins for tests that run the program in a process of its own with its moments under their
// control (tests/app/SeamedProgram.cpp); the program itself sets none.
struct ProgramSeams {
    // The window has been built and is not shown yet (a faster schedule).
    std::function<void(TForm1&)> windowBuilt;
    // The window and the toolkit are gone: the run's last moments begin.
    std::function<void()> windowGone;
    // From now on a stop ends the process at once: the very last moments.
    std::function<void()> stopsClosed;
};

// The program around its window: brings up the toolkit (headless where no display can be
// opened), builds the window from the command line's arguments, shows it and runs until it
// closes. Returns the exit code. Stops are outcomes from its first line to its return.
int RunProgram(int argc, char* argv[], const ProgramSeams& seams = {});
