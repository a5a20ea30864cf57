#pragma once

#include <functional>

#include "HttpClient.h"
#include "StopRequest.h"

namespace tavrel {

// When a transfer's request is given up: a stop request, or `abandoned` (the run's own end,
// when the window that started it closes; may be empty).
std::function<bool()> StopOrAbandon(std::function<bool()> abandoned);

// The stop a cancelled request was: before the transfer while nothing of it had begun, during
// it after; by the stop's name, or else by the window's close.
StopError StopOf(const RequestCancelled& cancelled);

}  // namespace tavrel
