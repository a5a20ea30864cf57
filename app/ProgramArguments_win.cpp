#include <windows.h>
// windows.h must come first.
#include <shellapi.h>

#include "ProgramArguments.h"

QStringList ProgramArguments(int, char*[]) {
    QStringList arguments;
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) {
            arguments << QString::fromWCharArray(wide[i]);
        }
        LocalFree(wide);
    }
    return arguments;
}
