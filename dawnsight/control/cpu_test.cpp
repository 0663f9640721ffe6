#include "dawnsight/control/cpu_test.h"

#include "dawnsight/control/start_screen.h"
#include "dawnsight/demo.h"
#include "dawnsight/wrap.h"

namespace dawnsight {
namespace {

constexpr u8 kInvalidOpcode = 0x06;
constexpr u16 kTestInstructionBytes = 3;

// The handler on interrupt 6 while a test instruction runs: the instruction does not exist here, so note
// that and return behind it.
void InvalidOpcodeTrap(Demo& demo, pc::Regs& r) {
  demo.OpcodeWorked = 0;
  r.ip = Wrap16(r.ip + kTestInstructionBytes);
}

}  // namespace

bool IsPre286(Demo& demo) {
  constexpr u16 kSp = 0xFFFE;  // the stack pointer as the program runs
  const u16 copy = kSp;
  demo.machine.Cycles(4);  // MOV, PUSH, POP, CMP
  const u16 pushed = demo.machine.PushSpValue(kSp);
  return pushed != copy;
}

bool TryOpcode(Demo& demo, pc::TestInstruction instruction) {
  if (IsPre286(demo)) return false;
  demo.OpcodeWorked = 1;
  pc::Machine& m = demo.machine;

  pc::Regs get;
  get.ax = 0x3500 | kInvalidOpcode;
  m.Int(0x21, get);
  const pc::FarPtr saved{get.bx, get.es};

  const pc::FarPtr trap = m.InstallHandler([&demo](pc::Regs& r) { InvalidOpcodeTrap(demo, r); });
  pc::Regs set;
  set.ax = 0x2500 | kInvalidOpcode;
  set.ds = trap.seg;
  set.dx = trap.off;
  m.Int(0x21, set);

  m.ExecuteTestInstruction(instruction);

  pc::Regs restore;
  restore.ax = 0x2500 | kInvalidOpcode;
  restore.ds = saved.seg;
  restore.dx = saved.off;
  m.Int(0x21, restore);
  return demo.OpcodeWorked != 0;
}

void IdentifyCpu(Demo& demo) {
  if (IsPre286(demo)) {
    demo.CpuType = 0;
  } else if (TryOpcode(demo, pc::TestInstruction::kXaddDxDx)) {
    demo.CpuType = 4;
  } else if (TryOpcode(demo, pc::TestInstruction::kMovEdxCr0)) {
    demo.CpuType = 3;
  } else if (TryOpcode(demo, pc::TestInstruction::kSmswDx)) {
    demo.CpuType = 2;
  } else if (TryOpcode(demo, pc::TestInstruction::kShlDx5)) {
    demo.CpuType = 1;
  } else {
    demo.CpuType = -1;
  }

  pc::TextConsole& out = demo.console;
  switch (demo.CpuType) {
    case 0: out.WriteLine(" \xFB CPU-Type: 8088 found!"); break;
    case 1: out.WriteLine(" \xFB CPU-Type: 80186 found!"); break;
    case 2:
      out.WriteLine(" \xFB CPU-Type: 80286 found!");
      out.WriteLine(" \xAF           Go way! Save some money and buy a computer!");
      QuitToDos(demo);
    case 3: out.WriteLine(" \xFB CPU-Type: 80386 found! Good old guy!"); break;
    case 4: out.WriteLine(" \xFB CPU-Type: 80486 found!"); break;
    default: out.WriteLine(" \xFB CPU-Type: PENTIUM (suxx) found!"); break;
  }
}

}  // namespace dawnsight
