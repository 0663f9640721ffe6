#include "runtime/halt.h"

#include <string>

#include "platform/regs.h"

namespace runtime {

void Halt(pc::Machine& machine, uint8_t code) {
  machine.Trace("end of process " + std::to_string(code));
  pc::Regs r;
  r.ax = static_cast<uint16_t>(0x4C00 | code);
  machine.Int(0x21, r);
  machine.Exit(code);  // function 4Ch does not return
}

}  // namespace runtime
