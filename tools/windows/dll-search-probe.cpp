// The control of check-dll-search.sh: loads a library by name, as any code that trusts the
// search order does, first as Windows searches by default, then after the program's own
// RestrictLibrarySearch. A planted library in the working folder must load the first time (the
// check can see a load) and not the second (the program's restriction is what keeps it out).
// Usage: dll-search-probe.exe [--restricted] NAME.dll; prints "loaded PATH" or "not loaded".
// Built with MinGW-w64 by the check; it is in no package.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "LibrarySearch.h"

int main(int argc, char* argv[]) {
    const bool restricted = argc == 3 && std::strcmp(argv[1], "--restricted") == 0;
    if (argc != (restricted ? 3 : 2)) {
        std::fprintf(stderr, "usage: dll-search-probe [--restricted] NAME.dll\n");
        return 2;
    }
    if (restricted) {
        RestrictLibrarySearch();
    }
    HMODULE library = LoadLibraryA(argv[argc - 1]);
    if (library == nullptr) {
        std::printf("not loaded\n");
        return 0;
    }
    char path[MAX_PATH];
    GetModuleFileNameA(library, path, MAX_PATH);
    std::printf("loaded %s\n", path);
    return 0;
}
