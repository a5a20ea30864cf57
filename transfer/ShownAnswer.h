#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavrel {

// A screenful: what a box or a label shows of an answer at most.
inline constexpr std::size_t kAnswerShownBytes = 64 * 1024;

// A server's answer as a person is shown it (a box, a label, standard error): its first `limit`
// bytes, cut between two characters, every control byte escaped (ControlEscape.h), and where it
// went on, a last line that says how much more there was and that the daily log holds it whole.
// The logs themselves keep the answer as it came.
std::string ShownAnswer(std::string_view answer, std::size_t limit = kAnswerShownBytes);

}  // namespace tavrel
