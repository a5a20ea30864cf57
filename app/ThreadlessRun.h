#pragma once

#include <string>

#include "RunOutcome.h"
#include "StartUpParameters.h"

// A run that cannot have the toolkit's painting thread (`reason`, the system's words) ends before
// its window: a command line that names a run gets its failure entry in both files and fails
// with exit code 1, nothing sent; a refused or absent one gives its refusal and exit code 2, and
// writes nothing. Returns the outcome to report, its exit words those of a process that ends by
// its code; `exitCode` is set to that code.
RunOutcome ThreadlessRunOutcome(const StartUpParameters& parameters, const std::string& reason,
                                int& exitCode);
