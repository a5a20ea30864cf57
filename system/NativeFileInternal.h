#pragma once

// What the two systems' halves of NativeFile share: NativeFile.cpp holds it, NativeFile_posix.cpp
// and NativeFile_win.cpp use it.
#include <cstddef>

#include "NativeFile.h"

namespace tavrel::detail {

// Bounds one system call, whose size argument may be as small as 32 bits.
constexpr std::size_t kLargestWrite = std::size_t{1} << 30;

// A few rounds are enough to get past another run that removes or renames the same temporary
// file at the same moment; more would mean something keeps interfering.
constexpr int kCreateAttempts = 8;

// How long an append waits for the lock another run holds on the log, and how often it asks.
constexpr int kLongestLockWaitMs = 30000;
constexpr int kLockRetryMs = 20;

// How long a replace on Windows waits for a program that holds the file it replaces, and how
// often it tries again: another run holds its new file for a moment only.
constexpr int kLongestReplaceWaitMs = 2000;
constexpr int kReplaceRetryMs = 10;

// The stand-ins the tests install for the disk, empty for the real one.
seams::WriteHook& WriteStandIn();
seams::FlushHook& FlushStandIn();
seams::FlushHook& FolderSyncStandIn();

}  // namespace tavrel::detail
