#pragma once

// The program around its window: brings up the toolkit (headless where no display can be
// opened), builds the window from the command line's arguments, shows it and runs until it
// closes. Returns the exit code.
int RunProgram(int argc, char* argv[]);
