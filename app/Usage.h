#pragma once

#include <span>

// The program's usage and exit codes, written once: --help prints them, and a test holds the
// manual page, the README and the operator's guide to the same words.
namespace usage {

struct Entry {
    const char* name;
    const char* meaning;
};

// The command line's forms, as the usage's first lines show them.
std::span<const char* const> Synopsis();
// Each argument and what it is.
std::span<const Entry> Arguments();
// Each exit code (or how a stopped run ends) and what it means, on either system.
std::span<const Entry> ExitCodes();

}  // namespace usage
