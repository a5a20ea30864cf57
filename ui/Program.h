#pragma once

#include <QStringList>

#include "StartUpParameters.h"

using CommandLineReader = StartUpParameters (*)(const QStringList& arguments);

// The program around its window: brings up the toolkit, builds the window from what
// readCommandLine makes of the arguments (program name excluded), shows it and runs until it
// closes. Returns the exit code.
int RunProgram(int argc, char* argv[], CommandLineReader readCommandLine);
