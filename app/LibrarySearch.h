#pragma once

// Leaves only the program's own folder and the system's folder where a library loaded by name is
// looked for: never the working folder, nor the folders on PATH, which others may be able to
// write (a scheduled task's export share). Called first, before anything loads a library.
void RestrictLibrarySearch();
