#pragma once

namespace bench {

// The child mode: "--idle", "--json FILE URL" or "--multipart FILE URL". Creates the window,
// shows and paints it, runs at most one transfer and prints "elapsed_us N" (and for the upload
// "pause_us N"); returns the process's exit code.
int runChild(int argc, char** argv);

}  // namespace bench
