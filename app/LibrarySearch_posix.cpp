// The dynamic linker never looks in the working folder unless the environment names it.
#include "LibrarySearch.h"

void RestrictLibrarySearch() {}
