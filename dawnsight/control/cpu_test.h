// The processor test of the start screen: which class of processor the demo runs on.
//
// The class is found by what the processor does, not by asking it: what PUSH SP pushes, and which of
// four 3-byte test instructions run without an invalid-opcode exception (interrupt 6, caught by our own
// trap for the duration of one instruction).
#pragma once

#include "platform/cpu.h"

namespace dawnsight {

struct Demo;

// Sets CpuType and writes its report line; ends the program on an 80286.
void IdentifyCpu(Demo& demo);
// True on processors that push the decremented stack pointer for PUSH SP (8086 to 80188).
bool IsPre286(Demo& demo);
// Whether the test instruction runs without an invalid-opcode exception.
bool TryOpcode(Demo& demo, pc::TestInstruction instruction);

}  // namespace dawnsight
