#pragma once

// The URL's user info (a password, a token) out of the process list. The logs and the window
// mask it, but the command line the program was started with stays readable to every local user
// (ps, /proc/PID/cmdline) for the whole run. Called once, right after the arguments are read:
// where the system shows the program's own argument memory, the user info there is overwritten
// with "****", as curl does with its -u. Nothing else reads those bytes afterwards.
void HideUrlUserInfo(int argc, char* argv[]);
