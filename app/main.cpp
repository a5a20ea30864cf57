#include "LibrarySearch.h"
#include "Program.h"

int main(int argc, char* argv[]) {
    RestrictLibrarySearch();
    return RunProgram(argc, argv);
}
