#pragma once

// What the launcher (app/Launcher_posix.cpp) tells the program it starts: the stop signals it
// blocked before anything else ran, as their numbers separated by commas ("15,2,1"). The program
// lets them through once its handlers are in place, so that a stop that came meanwhile is
// delivered then, and removes the variable.
namespace tavrel {
inline constexpr const char* kHeldSignalsVariable = "TAVREL_HELD_SIGNALS";
}  // namespace tavrel
