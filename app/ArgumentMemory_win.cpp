// Windows lets only the same user and administrators read another process's command line (its
// memory): a user who may read it may read the password in the process itself as well, so the
// command line is left as it was given (docs/windows.md).
#include "ArgumentMemory.h"

void HideUrlUserInfo(int /*argc*/, char* /*argv*/[]) {}
