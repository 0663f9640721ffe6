// The BIOS's timer tick, int 08h: the tick count since midnight, then the user tick int 1Ch.
#include "platform/bios/bda.h"
#include "platform/bios/bios.h"
#include "platform/bytes.h"

namespace pc {

void Bios::Int08(Regs&) {
  uint32_t ticks = Dword(bda_ + bda::kTicks) + 1;
  if (ticks >= bda::kTicksPerDay) {
    ticks = 0;
    bda_[bda::kMidnight] = 1;
  }
  SetDword(bda_ + bda::kTicks, ticks);
  Regs user;
  machine_.Int(0x1C, user);
  machine_.Out(0x20, 0x20);
}

}  // namespace pc
