// The run-time library's Delay: a busy wait calibrated at start-up to take ms milliseconds on whatever
// processor runs it. On the virtual PC the calibration is exact, so the wait is exactly ms of virtual time.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace runtime {

void Delay(pc::Machine& machine, uint16_t ms);

}  // namespace runtime
