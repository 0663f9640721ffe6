#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/devices/pit.h"
#include "platform/machine.h"

namespace pc {
namespace {

// Line starts and line numbers are exact: the same as the products taken in 128 bits, far beyond the length
// of any run, around every whole second and for negative times.
TEST(Clock, LineConversionsMatchTheWideProducts) {
  auto wide_start = [](int64_t n) {
    return static_cast<Picos>((static_cast<__int128>(n) * kPicosPerSecond + kScanLinesPerSecond - 1) /
                              kScanLinesPerSecond);
  };
  auto wide_line = [](Picos t) {
    return static_cast<int64_t>((static_cast<__int128>(t) * kScanLinesPerSecond) / kPicosPerSecond);
  };
  uint64_t x = 88172645463325252ull;
  for (int k = 0; k < 200000; ++k) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const int64_t n = static_cast<int64_t>(x % 200'000'000'000ull) - (k % 10 == 0 ? 100'000'000'000 : 0);
    ASSERT_EQ(LineStart(n), wide_start(n)) << n;
    const Picos t = static_cast<Picos>(x % 8'000'000'000'000'000'000ull) / (k % 3 == 0 ? 1 : 1000);
    ASSERT_EQ(LineAt(t), wide_line(t)) << t;
    ASSERT_EQ(LineAt(-t), wide_line(-t)) << t;
    if (n >= 0) {
      ASSERT_EQ(LineAt(LineStart(n)), n) << n;
    }
  }
  for (int64_t s = 0; s < 1000; ++s) {
    for (int64_t d = -2; d <= 2; ++d) {
      ASSERT_EQ(LineStart(s * kScanLinesPerSecond + d), wide_start(s * kScanLinesPerSecond + d));
      ASSERT_EQ(LineAt(s * kPicosPerSecond + d), wide_line(s * kPicosPerSecond + d));
    }
  }
}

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

// A frame output that throws (a stopped run, a failed write) leaves the clock working: the devices are
// run again on the next spend, frames included.
TEST(Machine, DeviceWorkThatThrowsLeavesTheDevicesRunning) {
  Machine m{MachineConfig{}};
  int frames = 0;
  m.AddFrameListener([&frames](const vga::Frame&) {
    if (++frames == 3) throw RunStopped{"output"};
  });
  EXPECT_THROW(m.Spend(kPicosPerSecond), RunStopped);
  EXPECT_EQ(frames, 3);
  m.Spend(kPicosPerSecond);
  EXPECT_GT(frames, 3 + 60);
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
