#include "ProgramArguments.h"

#include "PathText.h"

#ifdef _WIN32
#include <windows.h>
// windows.h must come first.
#include <shellapi.h>
#endif

QStringList ProgramArguments(int argc, char* argv[]) {
    QStringList arguments;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) {
            arguments << QString::fromWCharArray(wide[i]);
        }
        LocalFree(wide);
    }
#else
    for (int i = 1; i < argc; ++i) {
        // File names keep bytes that are not UTF-8, so that the file named is the one opened;
        // so does the URL, so that such a byte is refused rather than changed into another.
        arguments << (i == 2 ? QString::fromLocal8Bit(argv[i]) : tavrel::PathText(argv[i]));
    }
#endif
    return arguments;
}
