// A software interrupt called as a program calls a BIOS or DOS service: AX, BX, CX, DX and the buffer
// behind DS:DX in, all the registers out.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace testsupport {

inline pc::Regs Int(pc::Machine& m, uint8_t n, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
                    uint8_t* buffer = nullptr) {
  pc::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  r.buffer = buffer;
  m.Int(n, r);
  return r;
}

}  // namespace testsupport
