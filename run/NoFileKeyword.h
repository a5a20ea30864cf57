#pragma once

#include <QString>

// True when the file argument is the keyword "NOFILE" in any ASCII letter case.
bool IsNoFileKeyword(const QString& argument);

// True when the argument looks like the keyword mistyped ("NOFLE", "NO_FILE", "NOFILES"): at
// most two letters added, dropped, changed or swapped, and nothing in it that a path has.
bool IsNearNoFileKeyword(const QString& argument);
