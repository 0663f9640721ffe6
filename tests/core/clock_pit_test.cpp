#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/devices/pit.h"
#include "platform/machine.h"

namespace pc {
namespace {

TEST(Clock, ScanLinesAndFramesRunAtTheVgaRates) {
  EXPECT_EQ(LineAt(LineStart(1000)), 1000);
  EXPECT_EQ(LineAt(LineStart(1000) - 1), 999);
  // 700 frames of 449 lines take 9.99 s.
  EXPECT_NEAR(ToSeconds(LineStart(700LL * kLinesPerFrame)), 9.9876, 0.0005);
}

TEST(Pit, DefaultRateGivesEighteenPointTwoTicksASecond) {
  Machine m{MachineConfig{}};
  m.Spend(kPicosPerSecond);
  EXPECT_EQ(m.pit().ticks(), 18);
}

TEST(Pit, ReprogrammedDivisorRaisesTheRate) {
  Machine m{MachineConfig{}};
  m.Out(0x43, 0x36);  // channel 0, low then high, mode 3
  m.Out(0x40, 1193 & 0xFF);
  m.Out(0x40, 1193 >> 8);
  const int64_t before = m.pit().ticks();
  m.Spend(kPicosPerSecond);
  EXPECT_NEAR(static_cast<double>(m.pit().ticks() - before), 1000.15, 1.0);
}

TEST(Machine, TimerInterruptRunsItsHandlerOnlyWithInterruptsEnabled) {
  Machine m{MachineConfig{}};
  int calls = 0;
  m.SetVector(0x08, m.InstallHandler([&](Regs&) {
    ++calls;
    m.Out(0x20, 0x20);
  }));
  m.Cli();
  m.Spend(kPicosPerSecond);
  EXPECT_EQ(calls, 0);
  m.Sti();  // one held request comes in at once, the rest were lost while masked
  EXPECT_EQ(calls, 1);
  m.Spend(kPicosPerSecond);
  EXPECT_EQ(calls, 1 + 18);
}

TEST(Machine, UntilStopsTheRun) {
  Machine m{MachineConfig{}};
  m.SetStopTime(FromMillis(500));
  EXPECT_THROW(m.Spend(kPicosPerSecond), RunStopped);
  EXPECT_GE(m.Now(), FromMillis(500));
}

TEST(Machine, InvalidOpcodeTrapMustStepOverTheInstruction) {
  MachineConfig c;
  c.cpu = CpuClass::k80386;
  Machine m{c};
  int traps = 0;
  m.SetVector(6, m.InstallHandler([&](Regs& r) {
    ++traps;
    r.ip = static_cast<uint16_t>(r.ip + 3);
  }));
  m.ExecuteTestInstruction(TestInstruction::kMovEdxCr0);
  EXPECT_EQ(traps, 0);
  m.ExecuteTestInstruction(TestInstruction::kXaddDxDx);
  EXPECT_EQ(traps, 1);
  m.SetVector(6, m.InstallHandler([](Regs&) {}));
  EXPECT_THROW(m.ExecuteTestInstruction(TestInstruction::kXaddDxDx), MachineFault);
}

}  // namespace
}  // namespace pc
