// The mouse driver's software interface (int 33h), as far as a program asks whether one is installed.
// The BIOS installs it at power-on when the machine has one (MachineConfig::mouse).
//
// Models: function 0 (reset and status): AX = FFFFh (driver installed) and BX = 2 (two buttons). Leaves
// out: the mouse itself (no serial or bus mouse behind the driver), every other function (they return
// with the registers unchanged), the cursor and event handlers. A machine without a mouse driver has the
// plain IRET of power-on at int 33h, so function 0 comes back with AX = 0.
#pragma once

#include "platform/machine.h"

namespace pc {

class MouseDriver {
 public:
  // Installs the driver at int 33h.
  explicit MouseDriver(Machine& machine);

 private:
  void Int33(Regs& r);
};

}  // namespace pc
