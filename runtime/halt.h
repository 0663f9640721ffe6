// The end of the process: the run-time library's Halt, DOS function 4Ch with the exit code in AL. It does
// not return. The trace notes it as "end of process N".
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace runtime {

[[noreturn]] void Halt(pc::Machine& machine, uint8_t code);

}  // namespace runtime
