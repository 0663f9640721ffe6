// The adapter with only the retrace on the clock (its line starts deferred when nothing wants pixels, its
// lines drawn on demand when frames are drawn) and busy waits on Input Status 1 answered from the timing:
// what a program sees, and every frame, must be what it is with every line start on the clock and every
// read made. And frames hashed without their pixels: the same hashes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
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

// A program that changes what lines show at every kind of moment while frames are drawn: single stores
// and words, spans of rows and columns with charges before each row, fills, copies within video memory
// (a latch copy among them), DAC entries and the pixel mask, the pel panning, the palette address source
// cleared and set within a line, the start address and line compare, and a mode change within a frame;
// a timer interrupt (about 3 kHz) stores into video memory and sets a DAC entry wherever it falls.
void ChangesEverywhere(Machine& m, int64_t frames) {
  LoadMode(m, kMode13);
  for (int c = 0; c < 256; ++c) SetDac(m, static_cast<uint8_t>(c), c & 63, (c * 3) & 63, (c >> 2) & 63);
  m.Out(0x43, 0x36);
  m.Out(0x40, 0x8D);  // 397: 3005 Hz
  m.Out(0x40, 0x01);
  // (The handler runs on after this function, as long as the machine does; the machine calls a copy.)
  m.SetVector(8, m.InstallHandler([&m, count = std::make_shared<int>(0)](Regs&) {
    const int ticks = ++*count;
    m.Poke(0xA000, static_cast<uint16_t>(ticks * 977), static_cast<uint8_t>(ticks));
    SetDac(m, static_cast<uint8_t>(ticks * 13), static_cast<uint8_t>(ticks & 63), 63, 0);
    m.Out(0x20, 0x20);
  }));
  std::vector<uint8_t> pattern(64000);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 31 + (i >> 9));
  const RowCharges charges{m.CyclesTime(9), m.CyclesTime(4), 2};
  for (int64_t k = 0; k < frames; ++k) {
    const uint8_t kk = static_cast<uint8_t>(k);
    // Each frame's work from another line on (some of it in the retrace, some across the frame's end).
    const Picos from = DotTime((k + 1) * kLinesPerFrame + 37 * k % 440, static_cast<int>(k * 131 % 800));
    if (m.Now() < from) m.Spend(from - m.Now());
    if (k == 5) {
      // Unchained, within the frame: a latch copy of rows (write mode 1) among the spans below.
      SetUnchained(m);
      SetSeq(m, 2, 0x0F);
      m.FillSpan(0xA000, 0, Row(16000), 0x11);
    }
    if (k == 8) SetTextMode(m);
    const bool text = k >= 8;
    const uint16_t seg = text ? 0xB800 : 0xA000;
    // Spans across many lines.
    m.WriteSpan(seg, static_cast<uint16_t>(kk * 320), SpanShape{320, 90, 320}, pattern.data() + k * 7, charges);
    m.FillSpan(seg, static_cast<uint16_t>(100 + kk), SpanShape{1, 150, 320}, static_cast<uint8_t>(kk * 5), charges);
    if (k == 5 || k == 6) {
      SetGc(m, 5, 0x01);  // write mode 1: each store writes the latches of the read before it
      m.CopySpan(0xA000, 0, 8000, 4000);
      SetGc(m, 5, 0x00);
    } else {
      m.CopySpan(seg, 3200, static_cast<uint16_t>(20000 + kk * 100), 9000);
    }
    m.FillWords(seg, static_cast<uint16_t>(40000 + kk * 2), static_cast<uint16_t>(0x0701 * (k + 1)), 1500);
    // Single stores and words with work between them.
    for (int i = 0; i < 600; ++i) {
      m.Poke(seg, static_cast<uint16_t>(i * 53 + k), static_cast<uint8_t>(i));
      if (i % 5 == 0) m.PokeW(seg, static_cast<uint16_t>(i * 101), static_cast<uint16_t>(i * 0x0102));
      m.Cycles(i % 7 * 3);
    }
    // Registers and the DAC within the frame.
    SetDac(m, kk, 63, kk & 63, 20);
    m.Out(kDacPixelMask, k % 3 == 1 ? 0x7F : 0xFF);
    SetAttr(m, 0x13, static_cast<uint8_t>(k % 4 * 2));
    m.In(kInputStatus1);
    m.Out(kAttrIndex, 0x13);  // bit 5 clear: black from here ...
    m.Cycles(40 + 30 * (k % 4));
    m.Out(kAttrIndex, static_cast<uint8_t>(k % 4 * 2));
    m.Out(kAttrIndex, 0x20);  // ... to here
    SetCrtc(m, kCrtcStartAddressLow, static_cast<uint8_t>(kk * 8));
    SetCrtc(m, kCrtcLineCompare, static_cast<uint8_t>(120 + 23 * (k % 5)));
  }
}

// Lines drawn on demand (just before a write that changes what a line would show) are the lines drawn as
// each starts on the clock, with spans and with single stores: the same pixels, hashes, modes and times.
TEST(VgaEventClock, LinesDrawnOnDemandMatchLinesDrawnAsTheyStart) {
  struct Run {
    std::vector<Frame> frames;
    Picos end = 0;
  };
  auto run = [](bool on_clock, bool spans, bool hashing) {
    Run r;
    Machine m{MachineConfig{}};
    m.vga().SetLinesOnClock(on_clock);
    m.SetVideoSpans(spans);
    m.SetFramesWanted(true);
    m.SetFrameHashesWanted(hashing);
    m.AddFrameListener([&r](const Frame& f) { r.frames.push_back(f); });
    ChangesEverywhere(m, 12);
    m.Spend(FrameTime(m.FrameNumber()) - m.Now() + 1);
    r.end = m.Now();
    return r;
  };
  const Run reference = run(true, false, false);
  ASSERT_GE(reference.frames.size(), 12u);
  // The program changes what frames show within them: rows differ from frame to frame.
  int changed = 0;
  for (size_t k = 1; k < reference.frames.size(); ++k) changed += reference.frames[k].rgb != reference.frames[k - 1].rgb;
  EXPECT_GE(changed, 10);
  struct Case { const char* name; bool on_clock, spans, hashing; };
  for (const Case& c : {Case{"on demand, spans, hashed", false, true, true}, Case{"on demand, single stores", false, false, false},
                        Case{"on the clock, spans, hashed", true, true, true}}) {
    const Run r = run(c.on_clock, c.spans, c.hashing);
    EXPECT_EQ(r.end, reference.end) << c.name;
    ASSERT_EQ(r.frames.size(), reference.frames.size()) << c.name;
    for (size_t k = 0; k < r.frames.size(); ++k) {
      const Frame& f = r.frames[k];
      const Frame& want = reference.frames[k];
      ASSERT_EQ(f.time, want.time) << c.name << ", frame " << k;
      ASSERT_EQ(f.mode, want.mode) << c.name << ", frame " << k;
      ASSERT_EQ(f.width, want.width) << c.name << ", frame " << k;
      ASSERT_EQ(f.same_as_previous, want.same_as_previous) << c.name << ", frame " << k;
      ASSERT_EQ(f.rgb.size(), want.rgb.size()) << c.name << ", frame " << k;
      for (size_t i = 0; i < f.rgb.size(); ++i) {
        ASSERT_EQ(f.rgb[i], want.rgb[i]) << c.name << ", frame " << k << " line " << i / f.width << " dot " << i % f.width;
      }
      EXPECT_EQ(f.Hash(), want.Hash()) << c.name << ", frame " << k;
    }
  }
}

// Still frames and frames that change part of the way down (a DAC entry at line 150, a dash of black at
// line 300 of a still frame, a text screen switched to mode 13h within a frame and back), and rendering
// switched off and on again within a frame and within the vertical blanking.
void StillAndChangingFrames(Machine& m) {
  auto at = [&m](int64_t frame, int line, int dot) {
    const Picos t = DotTime(frame * kLinesPerFrame + line, dot);
    if (m.Now() < t) m.Spend(t - m.Now());
  };
  SetMode13(m);
  for (int i = 0; i < 256; ++i) SetDac(m, static_cast<uint8_t>(i), static_cast<uint8_t>(i & 63), static_cast<uint8_t>((i * 5) & 63), 20);
  for (uint16_t o = 0; o < 64000; ++o) m.Poke(0xA000, o, static_cast<uint8_t>(o / 320 + (o % 320) / 40));
  const int64_t first = m.FrameNumber() + 1;
  at(first + 3, 150, 20);
  SetDac(m, 200, 63, 0, 0);
  at(first + 6, 300, 100);
  m.In(kInputStatus1);
  m.Out(kAttrIndex, kAttrModeControl);
  m.In(kAttrRead);
  m.Out(kAttrIndex, 0x41);
  m.Out(kAttrIndex, kAttrPaletteSource);
  at(first + 9, 0, 0);
  m.SetFramesWanted(false);
  at(first + 10, 100, 0);
  m.SetFramesWanted(true);
  at(first + 12, 300, 0);
  m.SetFramesWanted(false);
  at(first + 13, 420, 0);
  m.SetFramesWanted(true);
  at(first + 15, 200, 0);
  SetTextMode(m);  // the rest of the frame in text, the frame 720 dots wide: its first lines resampled
  at(first + 17, 250, 0);
  SetMode13(m);
  at(first + 20, 0, 0);
}

// Hash-only frames (hashes wanted, pixels not) come without pixels and with the hash of the pixels the
// adapter hands over when pixels are wanted, in every frame: still ones, resampled ones, changed ones.
TEST(VgaEventClock, HashOnlyFramesHaveTheHashesOfTheDrawnFrames) {
  struct Case { const char* name; void (*program)(Machine&); };
  for (const Case& c : {Case{"changes everywhere", [](Machine& m) { ChangesEverywhere(m, 12); }},
                        Case{"still and changing frames", StillAndChangingFrames}}) {
    // (A copy of a frame leaves its scanned hash behind: each is taken as the frame comes.)
    struct Seen {
      Picos time;
      DisplayMode mode;
      bool has_pixels, same_as_previous, scanned;
      uint64_t hash;
    };
    std::vector<Seen> seen[2];
    for (int hash_only = 0; hash_only < 2; ++hash_only) {
      Machine m{MachineConfig{}};
      m.SetFramePixelsWanted(hash_only == 0);
      m.SetFramesWanted(true);
      m.SetFrameHashesWanted(true);
      m.AddFrameListener([&seen, hash_only](const Frame& f) {
        seen[hash_only].push_back({f.time, f.mode, !f.rgb.empty(), f.same_as_previous, f.scanned_hash.known(),
                                   f.rgb.empty() ? f.scanned_hash.value() : HashRgb(f.rgb.data(), f.rgb.size(), WidestVectorUnit())});
      });
      c.program(m);
    }
    ASSERT_EQ(seen[0].size(), seen[1].size()) << c.name;
    int drawn = 0, same = 0;
    for (size_t k = 0; k < seen[0].size(); ++k) {
      const Seen& full = seen[0][k];
      const Seen& hashed = seen[1][k];
      ASSERT_EQ(hashed.time, full.time) << c.name << ", frame " << k;
      ASSERT_EQ(hashed.mode, full.mode) << c.name << ", frame " << k;
      EXPECT_FALSE(hashed.has_pixels) << c.name << ", frame " << k;
      EXPECT_EQ(hashed.same_as_previous, full.same_as_previous) << c.name << ", frame " << k;
      if (!full.has_pixels) continue;  // not drawn
      ++drawn;
      same += full.same_as_previous;
      ASSERT_TRUE(hashed.scanned) << c.name << ", frame " << k;
      EXPECT_EQ(hashed.hash, full.hash) << c.name << ", frame " << k;
    }
    EXPECT_GE(drawn, 12) << c.name;
    if (c.program == StillAndChangingFrames) {
      EXPECT_GE(same, 3) << c.name;
    }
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
