// The adapter on the clock when nothing wants pixels (its line starts deferred, only the retrace on the
// clock) and busy waits on Input Status 1 answered from the timing: what a program sees must be what it sees
// with every line start on the clock and every read made.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/regs.h"
#include "platform/vga/ports.h"
#include "tests/vga/vga_test_util.h"

namespace pc::vga {
namespace {

using namespace pc::vga::testing;

// The timer at about 1 kHz, its interrupt counted by a handler that also reads Input Status 1 (a read
// between the reads of a wait) and ends the interrupt.
struct Ticks {
  int count = 0;
  Picos sum = 0;
  void Install(Machine& m) {
    m.Out(0x43, 0x36);
    m.Out(0x40, 0xA9);  // 1193: 1000.15 Hz
    m.Out(0x40, 0x04);
    m.SetVector(8, m.InstallHandler([this, &m](Regs&) {
      ++count;
      sum += m.Now();
      m.In(kInputStatus1);
      m.Out(0x20, 0x20);
    }));
  }
};

struct WaitRecord {
  Picos time;
  uint8_t value;
  bool operator==(const WaitRecord&) const = default;
  friend void PrintTo(const WaitRecord& r, std::ostream* os) { *os << r.time << " ps: " << int{r.value}; }
};

TEST(VgaEventClock, BusyWaitsMatchTheSingleReads) {
  struct Case {
    const char* name;
    CpuClass cpu;
    bool rendering;
    void (*setup)(Machine&);
    std::vector<std::pair<uint8_t, uint8_t>> waits;  // mask, wanted value
  };
  const std::vector<std::pair<uint8_t, uint8_t>> all = {{0x08, 0x00}, {0x08, 0x08}, {0x01, 0x00}, {0x01, 0x01},
                                                        {0x09, 0x09}, {0x09, 0x00}, {0x08, 0x08}, {0x09, 0x01}};
  const std::vector<std::pair<uint8_t, uint8_t>> retrace = {{0x08, 0x00}, {0x08, 0x08}, {0x08, 0x08}};
  auto mode13 = [](Machine& m) { LoadMode(m, kMode13); };
  const Case cases[] = {
      {"mode 13h, 486", CpuClass::k80486, false, mode13, all},
      {"mode 13h, 8088", CpuClass::k8088, false, mode13, all},
      {"mode 13h, 486, rendering", CpuClass::k80486, true, mode13, all},
      {"text mode, 386", CpuClass::k80386, false, [](Machine& m) { LoadMode(m, kMode03); }, all},
      {"60 character clocks", CpuClass::k80486, false, [](Machine& m) {
         LoadMode(m, kMode13);
         SetCrtc(m, kCrtcVerticalRetraceEnd, 0x0E);
         SetCrtc(m, kCrtcHorizontalDisplayEnd, 0x3B);
       }, all},
      {"display end at line 199", CpuClass::k80486, false, [](Machine& m) {
         LoadMode(m, kMode13);
         SetCrtc(m, kCrtcVerticalRetraceEnd, 0x0E);
         SetCrtc(m, kCrtcOverflow, 0x1D);
         SetCrtc(m, kCrtcVerticalDisplayEnd, 0xC7);
       }, all},
      // One character clock displayed: the changes of bit 0 come closer than two reads.
      {"one character clock", CpuClass::k80486, false, [](Machine& m) {
         LoadMode(m, kMode13);
         SetCrtc(m, kCrtcVerticalRetraceEnd, 0x0E);
         SetCrtc(m, kCrtcHorizontalDisplayEnd, 0x00);
       }, all},
      // 99 character clocks on lines 0..420: the retrace begins 8 dots after a display end.
      {"display through the retrace, 99 character clocks", CpuClass::k80486, false, [](Machine& m) {
         LoadMode(m, kMode13);
         SetCrtc(m, kCrtcVerticalRetraceEnd, 0x0E);
         SetCrtc(m, kCrtcHorizontalDisplayEnd, 0x62);
         SetCrtc(m, kCrtcStartHBlank, 0x64);
         SetCrtc(m, kCrtcVerticalDisplayEnd, 0xA4);  // with the overflow's bit 8: 1A4h = 420
         SetCrtc(m, kCrtcStartVBlank, 0xC0);         // 1C0h = 448
       }, all},
      {"power-on registers (bit 0 always set)", CpuClass::k80486, false, [](Machine& m) { m.vga().Reset(); },
       retrace},
  };
  for (const Case& c : cases) {
    std::vector<WaitRecord> records[2];
    Ticks ticks[2];
    for (int fast = 0; fast < 2; ++fast) {
      MachineConfig config;
      config.cpu = c.cpu;
      Machine m{config};
      m.SetFastWaits(fast == 1);
      m.SetFramesWanted(c.rendering);
      c.setup(m);
      ticks[fast].Install(m);
      for (int round = 0; round < 40; ++round) {
        for (const auto& [mask, want] : c.waits) {
          const uint8_t v = m.InUntil(kInputStatus1, mask, want);
          records[fast].push_back({m.Now(), v});
          m.Cycles(round % 3);  // now and then none: the next wait's first read is back to back
        }
      }
      records[fast].push_back({m.Now(), m.In(kInputStatus1)});
    }
    EXPECT_EQ(records[0], records[1]) << c.name;
    EXPECT_EQ(ticks[0].count, ticks[1].count) << c.name;
    EXPECT_EQ(ticks[0].sum, ticks[1].sum) << c.name;
    EXPECT_GT(ticks[0].count, 100) << c.name;
    for (size_t k = 0; k + 1 < records[0].size(); ++k) {
      const auto& [mask, want] = c.waits[k % c.waits.size()];
      ASSERT_EQ(records[0][k].value & mask, want) << c.name << " wait " << k;
    }
  }
}

// A program that moves the CRTC's counters about within frames (start address, line compare, preset row
// scan, double scan) and changes mode within a frame. switch_on is called once, at time `on`.
void Program(Machine& m, int64_t until_frame, Picos on, const std::function<void()>& switch_on) {
  LoadMode(m, kMode03);
  for (uint16_t i = 0; i < 0x4000; ++i) m.Poke(0xB800, i, static_cast<uint8_t>(i * 7 + (i >> 8)));
  bool switched = false;
  auto to_line = [&](int64_t frame, int line) {
    const Picos t = LineStart(frame * kLinesPerFrame + line) + 1000;
    if (!switched && on >= m.Now() && on < t) {
      m.Spend(on - m.Now());
      switch_on();
      switched = true;
    }
    if (m.Now() < t) m.Spend(t - m.Now());
  };
  for (int64_t k = 2; k < until_frame; ++k) {
    const uint8_t kk = static_cast<uint8_t>(k);
    to_line(k, 30);
    if (k == 4) {
      LoadMode(m, kMode13);  // mid-frame: the frame keeps the width of its line 0
      for (uint16_t i = 0; i < 0xFA00; i += 3) m.Poke(0xA000, i, static_cast<uint8_t>(i ^ (i >> 7)));
    }
    to_line(k, 90 + 13 * static_cast<int>(k % 5));
    SetCrtc(m, kCrtcStartAddressLow, static_cast<uint8_t>(kk * 40));
    to_line(k, 170);
    SetCrtc(m, kCrtcMaxScanLine, static_cast<uint8_t>((k & 1 ? 0x80 : 0x00) | (k < 4 ? 0x4F : 0x41)));
    to_line(k, 240 + 5 * static_cast<int>(k % 3));
    SetCrtc(m, kCrtcLineCompare, static_cast<uint8_t>(200 + 11 * (k % 4)));
    to_line(k, 330);
    SetCrtc(m, kCrtcPresetRowScan, static_cast<uint8_t>(k % 3));
    to_line(k, 420);
    SetCrtc(m, kCrtcPresetRowScan, static_cast<uint8_t>(k % 5));
    SetCrtc(m, kCrtcStartAddressHigh, static_cast<uint8_t>(k & 1));
  }
}

// Rendering switched on at any moment gives the lines that a run that rendered all along gives, from the
// first line that starts after that moment; the lines of that frame before it are black.
TEST(VgaEventClock, RenderingSwitchedOnMidRunMatchesAStraightRun) {
  constexpr int64_t kFrames = 9;
  std::vector<Frame> straight;
  {
    Machine m{MachineConfig{}};
    m.SetFramesWanted(true);
    m.AddFrameListener([&](const Frame& f) { straight.push_back(f); });
    Program(m, kFrames, -1, [] {});
  }
  struct Case { int64_t frame; int line; int dot; };
  const Case cases[] = {{3, 0, 0}, {3, 0, 5}, {3, 150, 400}, {4, 25, 700}, {4, 100, 100}, {4, 300, 0},
                        {5, 395, 10}, {5, 405, 0}, {6, 412, 3}, {6, 447, 700}, {7, 171, 1}, {7, 448, 799}};
  for (const Case& c : cases) {
    const Picos on = DotTime(c.frame * kLinesPerFrame + c.line, c.dot);
    std::vector<Frame> frames;
    Machine m{MachineConfig{}};
    m.AddFrameListener([&](const Frame& f) { frames.push_back(f); });
    Program(m, kFrames, on, [&] { m.SetFramesWanted(true); });
    const std::string name = "on at frame " + std::to_string(c.frame) + " line " + std::to_string(c.line) +
                             " dot " + std::to_string(c.dot);
    ASSERT_EQ(frames.size(), straight.size()) << name;
    int drawn_frames = 0;
    for (size_t k = 0; k < frames.size(); ++k) {
      const Frame& f = frames[k];
      const Frame& s = straight[k];
      ASSERT_EQ(f.time, s.time) << name;
      ASSERT_EQ(f.mode, s.mode) << name << ", frame " << k;
      if (f.time < on) {
        EXPECT_TRUE(f.rgb.empty()) << name << ", frame " << k;
        continue;
      }
      ASSERT_EQ(f.width, s.width) << name << ", frame " << k;
      ASSERT_EQ(f.rgb.size(), s.rgb.size()) << name << ", frame " << k;
      ++drawn_frames;
      for (int y = 0; y < kActiveLines; ++y) {
        const bool drawn = LineStart(static_cast<int64_t>(k) * kLinesPerFrame + y) > on;
        const uint32_t* row = f.rgb.data() + static_cast<size_t>(y) * f.width;
        const uint32_t* want = s.rgb.data() + static_cast<size_t>(y) * f.width;
        for (int x = 0; x < f.width; ++x) {
          ASSERT_EQ(row[x], drawn ? want[x] : 0u) << name << ", frame " << k << " line " << y << " dot " << x;
        }
      }
    }
    EXPECT_GE(drawn_frames, 1) << name;
  }
}

// An interrupt request let through by a write to the interrupt controller is taken at the next line
// start (or an earlier timed event), whether or not the lines are drawn.
TEST(VgaEventClock, InterruptLetThroughIsTakenAtTheNextLine) {
  Picos taken[2] = {0, 0}, unmasked[2] = {0, 0};
  for (int rendering = 0; rendering < 2; ++rendering) {
    Machine m{MachineConfig{}};
    m.SetFramesWanted(rendering == 1);
    Picos* at = &taken[rendering];
    m.SetVector(8, m.InstallHandler([&m, at](Regs&) {
      if (!*at) *at = m.Now();
      m.Out(0x20, 0x20);
    }));
    m.Out(0x21, static_cast<uint8_t>(m.In(0x21) | 0x01));  // the timer's line masked
    m.Spend(FromMillis(60));                                 // a tick is held
    m.Cycles(7);
    m.Out(0x21, static_cast<uint8_t>(m.In(0x21) & ~0x01));
    unmasked[rendering] = m.Now();
    for (int k = 0; k < 2000 && !*at; ++k) m.Cycles(5);
    ASSERT_GT(*at, 0) << "rendering " << rendering;
    // (the handler runs after the INT's own cycles)
    EXPECT_LE(*at, LineStart(LineAt(unmasked[rendering]) + 1) + 30 * m.cpu().cycle) << "rendering " << rendering;
  }
  EXPECT_EQ(unmasked[0], unmasked[1]);
  EXPECT_EQ(taken[0], taken[1]);
}

}  // namespace
}  // namespace pc::vga
