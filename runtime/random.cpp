/*
 * Seeds the generator from the DOS clock and steps it before each value.
 */
#include "runtime/random.h"

#include "platform/regs.h"

namespace runtime {

void RandomGenerator::Randomize(pc::Machine& machine) {
  pc::Regs time;
  time.ax = 0x2C00;
  machine.Int(0x21, time);
  RandSeed = (static_cast<uint32_t>(uint16_t{time.dx}) << 16) | uint16_t{time.cx};
}

uint16_t RandomGenerator::Random(uint16_t n) {
  RandSeed = RandSeed * 134775813u + 1u;
  // With high half 8000h and n = 10: 327680 >> 16 = 5.
  return static_cast<uint16_t>(((RandSeed >> 16) * n) >> 16);
}

}  // namespace runtime
