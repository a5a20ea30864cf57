// Windows looks for a library loaded by name in the working folder and on PATH too, unless told.
#include <windows.h>

#include "LibrarySearch.h"

void RestrictLibrarySearch() {
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // A load that asks for the classic order (a plugin's own libraries, loaded with
    // LOAD_WITH_ALTERED_SEARCH_PATH) leaves the working folder out as well.
    SetDllDirectoryW(L"");
}
