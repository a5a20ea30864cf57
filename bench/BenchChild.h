#pragma once

namespace bench {

// The child mode: "--idle", "--json FILE URL", "--multipart FILE URL" or "--reports N".
// Creates the window, shows and paints it, then runs at most one transfer and prints
// "elapsed_us N" (and for the upload "pause_us N", what its pauses took), or makes N progress
// reports and prints "report_us N", what one takes beyond its pause (and "floor_us N", the
// machine's own cost of memory-bound work after a pause); returns the process's exit code.
int runChild(int argc, char** argv);

}  // namespace bench
