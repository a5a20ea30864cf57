#pragma once

#include <QDateTime>
#include <functional>

#include "NativeFile.h"

// Stand-ins for the clock and the disk, so that tests can reach midnight or a full disk at will.
namespace tavrel::seams {

// The clock the trace log reads; an empty function restores the system clock.
void SetClock(std::function<QDateTime()> clock);

// SetWriteHook (NativeFile.h) stands in for the disk.

}  // namespace tavrel::seams
