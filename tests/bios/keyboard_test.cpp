/*
 * Follows key presses from script names through scan codes to the two places a program can read
 * them: the BIOS buffer behind interrupt 16h and the controller's ports 60h and 64h. The machine
 * tests queue a key event, let virtual time pass so that the keyboard interrupt can run, and then
 * read the result. With IRQ 1 masked the bytes wait in the controller instead. The timer tests
 * watch the tick count and the user tick in the same virtual time, and the last test asks for the
 * mouse driver.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/bios/bda.h"
#include "platform/devices/keyboard.h"
#include "platform/machine.h"
#include "tests/bios/bios_test_util.h"

namespace pc {
namespace {

using testing::Int;

TEST(KeyNames, EveryScriptNameParsesAndPrintsBack) {
  const char* names[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "Left", "Right", "Up",
                         "Down", "Home", "End", "Esc", "Enter", "Space", "A", "M", "Z"};
  for (const char* n : names) {
    const std::optional<Key> k = ParseKeyName(n);
    ASSERT_TRUE(k) << n;
    EXPECT_STREQ(KeyName(*k), n);
  }
  // Matching is exact: case counts, and a function key number outside 1 to 10 is refused.
  for (const char* bad : {"f1", "F11", "F0", "Tab", "", "AA", "a", "esc"}) EXPECT_FALSE(ParseKeyName(bad)) << bad;
}

// A release is the press code with bit 7 set, as F10's 44h becomes C4h. Grey keys put E0h before
// both codes, so Left gives E0h, 4Bh and then E0h, CBh.
TEST(ScanCodes, SetOneMakeAndBreakWithPrefixForGreyKeys) {
  struct { Key key; bool down; std::vector<uint8_t> bytes; } cases[] = {
      {Key::kF1, true, {0x3B}},         {Key::kF10, false, {0xC4}},      {Key::kEsc, false, {0x81}},
      {Key::kLeft, true, {0xE0, 0x4B}}, {Key::kLeft, false, {0xE0, 0xCB}}, {Key::kHome, true, {0xE0, 0x47}},
      {Key::kEnd, true, {0xE0, 0x4F}},  {Key::kUp, true, {0xE0, 0x48}},  {Key::kDown, true, {0xE0, 0x50}},
      {Key::kRight, true, {0xE0, 0x4D}}, {Key::kA, true, {0x1E}},        {Key::kZ, false, {0xAC}},
  };
  for (const auto& c : cases) EXPECT_EQ(ScanCodes(c.key, c.down), c.bytes) << KeyName(c.key) << " " << c.down;
}

// A key pressed and released, with time for the keyboard interrupt.
void Tap(Machine& m, Key k) {
  // Both events are queued before any time passes; the millisecond afterwards has to be enough for
  // all their bytes, prefixes included.
  m.keyboard().KeyEvent(k, true);
  m.keyboard().KeyEvent(k, false);
  m.Spend(kPicosPerMilli);
}

TEST(KeyboardBios, KeysReachTheTypeAheadBufferTranslated) {
  // The high byte is the scan code and the low byte the character: A without shift is 1Eh, 61h.
  // Keys with no character have 0 there, and the grey keys' E0h prefix does not appear.
  struct { Key key; uint16_t word; } cases[] = {
      {Key::kA, 0x1E61}, {Key::kZ, 0x2C7A}, {Key::kEnter, 0x1C0D}, {Key::kEsc, 0x011B}, {Key::kSpace, 0x3920},
      {Key::kF1, 0x3B00}, {Key::kF10, 0x4400}, {Key::kLeft, 0x4B00}, {Key::kEnd, 0x4F00}, {Key::kDown, 0x5000},
  };
  Machine m{MachineConfig{}};
  for (const auto& c : cases) {
    Tap(m, c.key);
    // Function 1 only looks, so function 0 below still finds the same key. Looking first also
    // keeps a lost key from turning function 0 into an endless wait.
    const Regs peek = Int(m, 0x16, 0x0100);
    EXPECT_FALSE(peek.zero) << KeyName(c.key);
    EXPECT_EQ(peek.ax, c.word) << KeyName(c.key);
    EXPECT_EQ(Int(m, 0x16, 0x0000).ax, c.word) << KeyName(c.key);
    EXPECT_TRUE(Int(m, 0x16, 0x0100).zero) << KeyName(c.key);
  }
}

TEST(KeyboardBios, FullRingDropsTheSixteenthKey) {
  Machine m{MachineConfig{}};
  // Fourteen A's, then B, then C. The ring has 16 words but one stays free to tell full from
  // empty, so it holds 15 keys.
  for (int i = 0; i < 16; ++i) Tap(m, i == 14 ? Key::kB : i == 15 ? Key::kC : Key::kA);
  int a = 0;
  uint16_t last = 0;
  while (!Int(m, 0x16, 0x0100).zero) {
    last = Int(m, 0x16, 0x0000).ax;
    a += last == 0x1E61;
  }
  EXPECT_EQ(a, 14);
  EXPECT_EQ(last, 0x3062);  // B, the 15th, fits; C does not
}

TEST(KeyboardBios, WaitForKeyLetsVirtualTimePass) {
  Machine m{MachineConfig{}};
  int ticks = 0;
  // The key comes from the user tick itself, so the wait can end only if it lets timer interrupts
  // run. Nine ticks at 18.2065 a second are about 0.494 s.
  m.SetVector(0x1C, m.InstallHandler([&](Regs&) {
    if (++ticks == 9) m.keyboard().KeyEvent(Key::kY, true);
  }));
  EXPECT_EQ(Int(m, 0x16, 0x0000).ax, 0x1579);
  EXPECT_NEAR(ToSeconds(m.Now()), 9 / 18.2065, 0.01);
}

TEST(KeyboardBios, WaitWithNoKeyEverStillEndsAtTheStopTime) {
  Machine m{MachineConfig{}};
  // No key will come, so the stop time is the only way out of the wait.
  m.SetStopTime(FromMillis(300));
  EXPECT_THROW(Int(m, 0x16, 0x0000), RunStopped);
}

TEST(KeyboardController, PortShowsTheLastByteWhileIrq1IsMasked) {
  Machine m{MachineConfig{}};
  // Bit 1 of the interrupt mask is IRQ 1; the other bits are read back and kept.
  m.Out(0x21, static_cast<uint8_t>(m.In(0x21) | 0x02));
  m.keyboard().KeyEvent(Key::kDown, true);
  m.Spend(kPicosPerMilli);
  EXPECT_EQ(m.In(0x64) & 1, 1);
  EXPECT_EQ(m.In(0x60), 0xE0);
  EXPECT_EQ(m.In(0x60), 0x50);  // the next byte came in as the first was read
  EXPECT_EQ(m.In(0x64) & 1, 0);
  EXPECT_EQ(m.In(0x60), 0x50);  // and stays there
  EXPECT_TRUE(Int(m, 0x16, 0x0100).zero);
  m.keyboard().KeyEvent(Key::kDown, false);
  // Takes the release's E0h prefix, so the next read gives D0h, which is 50h with bit 7 set.
  m.In(0x60);
  EXPECT_EQ(m.In(0x60), 0xD0);
  EXPECT_TRUE(Int(m, 0x16, 0x0100).zero);
}

TEST(KeyboardController, WithIrq1OnTheBiosTakesTheKeyAndThePortKeepsTheCode) {
  Machine m{MachineConfig{}};
  m.keyboard().KeyEvent(Key::kUp, true);
  m.Spend(kPicosPerMilli);
  EXPECT_EQ(m.In(0x60), 0x48);
  EXPECT_EQ(Int(m, 0x16, 0x0000).ax, 0x4800);
  m.keyboard().KeyEvent(Key::kEsc, false);
  m.Spend(kPicosPerMilli);
  EXPECT_EQ(m.In(0x60), 0x81);
  EXPECT_TRUE(Int(m, 0x16, 0x0100).zero);  // a release is no key
}

TEST(Timer, TickCountStartsAtTheTimeOfDayAndCallsTheUserTick) {
  MachineConfig c;
  c.time_of_day = {9, 0, 0, 0};
  Machine m{c};
  // Nine hours are 32400 s * 18.2065 = about 589891 ticks, kept as two words, low word first.
  EXPECT_EQ(m.PeekW(bda::kSegment, bda::kTicks) | (m.PeekW(bda::kSegment, bda::kTicks + 2) << 16), 589891);
  int user = 0;
  m.SetVector(0x1C, m.InstallHandler([&](Regs&) { ++user; }));
  m.Spend(kPicosPerSecond);
  EXPECT_EQ(user, 18);
  // Only the low word is compared: 589891 is 9 * 65536 + 67, so 18 ticks later it reads 85.
  EXPECT_EQ(m.PeekW(bda::kSegment, bda::kTicks), 589891 + 18 - 0x10000 * 9);
}

TEST(Timer, MidnightRollsTheCountOverAndDosSeesTheNewDay) {
  MachineConfig c;
  c.time_of_day = {23, 59, 59, 95};
  Machine m{c};
  m.Spend(FromMillis(200));
  EXPECT_EQ(m.Peek(bda::kSegment, bda::kMidnight), 1);
  // Some 150 ms past midnight is about three ticks. Without the rollover the low word would be
  // near B0h, as a day has 1800B0h ticks.
  EXPECT_LT(m.PeekW(bda::kSegment, bda::kTicks), 5);
  const Regs r = Int(m, 0x21, 0x2C00);
  EXPECT_EQ(r.cx, 0x0000);  // 0:00
  EXPECT_EQ(r.dx.hi(), 0);
  EXPECT_EQ(m.Peek(bda::kSegment, bda::kMidnight), 0);  // DOS took the flag
}

TEST(Mouse, DriverAnswersFunctionZeroOnlyWhenInstalled) {
  for (bool mouse : {false, true}) {
    MachineConfig c;
    c.mouse = mouse;
    Machine m{c};
    // An installed driver answers FFFFh in AX and its button count in BX.
    const Regs r = Int(m, 0x33, 0x0000);
    EXPECT_EQ(r.ax, mouse ? 0xFFFF : 0x0000);
    EXPECT_EQ(r.bx, mouse ? 2 : 0);
  }
}

}  // namespace
}  // namespace pc
