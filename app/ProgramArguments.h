#pragma once

#include <QStringList>

// The arguments as the user gave them, program name excluded. On Windows they are read from
// the wide command line, so that every file name survives whatever the code page.
QStringList ProgramArguments(int argc, char* argv[]);
