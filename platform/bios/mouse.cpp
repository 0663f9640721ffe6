/*
 * Points int 33h at a lambda capturing this, so the driver must outlive its use.
 */
#include "platform/bios/mouse.h"

namespace pc {

MouseDriver::MouseDriver(Machine& machine) {
  machine.SetVector(0x33, machine.InstallHandler([this](Regs& r) { Int33(r); }));
}

void MouseDriver::Int33(Regs& r) {
  if (r.ax == 0x0000) {
    r.ax = 0xFFFF;
    r.bx = 2;
  }
}

}  // namespace pc
