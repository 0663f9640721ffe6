/*
 * Turns milliseconds into machine time and waits that long.
 */
#include "runtime/delay.h"

#include "platform/clock.h"

namespace runtime {

void Delay(pc::Machine& machine, uint16_t ms) { machine.Wait(pc::FromMillis(ms)); }

}  // namespace runtime
