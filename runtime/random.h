// The run-time library's pseudo-random generator: a 32-bit linear congruential generator,
// seed := seed * 134775813 + 1, whose high 16 bits scale to the range asked for. Randomize seeds it once
// from the time of day (DOS function 2Ch), as a program does at start-up.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace runtime {

struct RandomGenerator {
  uint32_t RandSeed = 0;  // the generator's state; 0 until Randomize

  // RandSeed := the time of day as DOS gives it: DH seconds, DL hundredths in the high word, CH hours and
  // CL minutes in the low word.
  void Randomize(pc::Machine& machine);
  // A value 0..n-1 (0 when n is 0): one step of the generator, its high 16 bits times n, the high word.
  uint16_t Random(uint16_t n);
};

}  // namespace runtime
