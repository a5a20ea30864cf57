#include "PathText.h"
#include "ProgramArguments.h"

QStringList ProgramArguments(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        // File names keep bytes that are not UTF-8, so that the file named is the one opened;
        // so does the URL, so that such a byte is refused rather than changed into another.
        arguments << (i == 2 ? QString::fromLocal8Bit(argv[i]) : tavrel::PathText(argv[i]));
    }
    return arguments;
}
