#pragma once

#include <cstdint>

// The system's side of stop requests: StopRequest_posix.cpp or StopRequest_win.cpp.
namespace tavrel::platform {

// Installs the handlers and makes the wake handle; called once.
void Install();
// A first stop is only recorded from now on.
void TakeAsOutcomes();
// The pipe's read end, or the event object.
std::intptr_t WakeHandle();
// The recorded stop's name, or null while none came.
const char* RecordedStopName();
// Records a stop (the first one only) and wakes the program.
void RecordStop(const char* name);
// A first stop ends the process from now on; false when one was recorded before.
bool Close();
void ForgetStop();

}  // namespace tavrel::platform
