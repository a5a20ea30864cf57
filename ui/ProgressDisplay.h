#pragma once

#include <functional>

namespace tavrel::seams {

// Stands in for the pause that follows every progress report (milliseconds), so that the
// benchmark can time each pause as it really lasts, or leave it out; an empty function
// restores the real sleep.
void SetProgressPause(std::function<void(int milliseconds)> pause);

}  // namespace tavrel::seams
