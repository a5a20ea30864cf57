/*
 * Writes the help text to standard output in the locale's encoding; no extra help switch here.
 */
#include <cstdio>

#include "HelpAndVersion.h"

bool IsSystemHelpSwitch(const QString&) {
    return false;
}

void ShowHelpOrVersion(const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}
