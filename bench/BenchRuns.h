#pragma once

#include <string>
#include <vector>

#include "BenchCommon.h"

namespace bench {

// Forks and execs args[0] in workDir, stdout into a pipe and stderr into a file (shown only
// when the run fails). wait4 gives the child's own peak resident size. childReportsTime: the
// child prints its own "elapsed_us" (and "pause_us", "report_us"), else the run is timed from
// fork to reap. extraEnvironment: "NAME=value" entries added to this process's environment.
RunResult runProcess(const std::vector<std::string>& args, const fs::path& workDir,
                     bool childReportsTime, const std::vector<std::string>& extraEnvironment = {});

}  // namespace bench
