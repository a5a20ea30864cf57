#include "TransferStop.h"

#include <utility>

namespace tavrel {

std::function<bool()> StopOrAbandon(std::function<bool()> abandoned) {
    return [abandoned = std::move(abandoned)] {
        return StopRequested() || (abandoned && abandoned());
    };
}

StopError StopOf(const RequestCancelled& cancelled) {
    const StopPhase phase =
        cancelled.begun() ? StopPhase::DuringTransfer : StopPhase::BeforeTransfer;
    return StopRequested() ? MakeStopError(phase) : MakeStopError(phase, "the window's close");
}

}  // namespace tavrel
