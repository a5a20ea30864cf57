#pragma once

#include <QStringList>

#include "StartUpParameters.h"

// The command line "ProjectTavrel urlforsynchro messageinfo filetosend [more files]" checked:
// fewer than three arguments, or a file argument that is neither "NOFILE" nor an existing
// file, gives the message that refuses it. arguments excludes the program name.
StartUpParameters ReadCommandLine(const QStringList& arguments);
