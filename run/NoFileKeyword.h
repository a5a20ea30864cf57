#pragma once

#include <QString>

// True when the file argument is the keyword "NOFILE" in any ASCII letter case.
bool IsNoFileKeyword(const QString& argument);
