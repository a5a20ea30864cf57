#pragma once

// The system's side of stop requests: StopRequest_posix.cpp or StopRequest_win.cpp.
namespace tavrel::platform {

// The recorded stop's name, or null while none came.
const char* RecordedStopName();
// Records a stop (the first one only) and wakes the program.
void RecordStop(const char* name);
void ForgetStop();

}  // namespace tavrel::platform
