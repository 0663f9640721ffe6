// BurningLogo on a fresh machine in the linear mode, as the start-up leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "dawnsight/parts/real48.h"
#include "part_run.h"
#include "platform/vga/ports.h"
#include "platform/vga/timing.h"

namespace dawnsight {
namespace {

using testing::PartRun;

// Forwards the CRTC ports to the adapter and notes the start address and split line each time the low
// byte of the start address is written (the last register of each bounce step).
struct CrtcWatch : pc::Machine::PortDevice {
  explicit CrtcWatch(pc::Machine& m) : m(m) { m.MapPorts(pc::vga::kCrtcIndex, pc::vga::kCrtcData, this); }
  uint8_t In(uint16_t port) override { return m.vga().In(port); }
  void Out(uint16_t port, uint8_t value) override {
    m.vga().Out(port, value);
    if (port == pc::vga::kCrtcIndex) index = value & 0x1F;
    if (port == pc::vga::kCrtcData && index == pc::vga::kCrtcStartAddressLow) {
      starts.push_back(m.vga().blocks().crtc.StartAddress());
      splits.push_back(m.vga().blocks().crtc.LineCompare());
    }
  }
  pc::Machine& m;
  uint8_t index = 0;
  std::vector<uint16_t> starts, splits;
};

// Forwards the attribute controller's ports to the adapter and notes when the display is blanked by the
// palette address source bit (attribute index bit 5 clear) and when it comes back.
struct AttrWatch : pc::Machine::PortDevice {
  explicit AttrWatch(pc::Machine& m) : m(m) { m.MapPorts(pc::vga::kAttrIndex, pc::vga::kAttrRead, this); }
  uint8_t In(uint16_t port) override { return m.vga().In(port); }
  void Out(uint16_t port, uint8_t value) override {
    const bool was = m.vga().blocks().attr.DisplayEnabled();
    m.vga().Out(port, value);
    const bool is = m.vga().blocks().attr.DisplayEnabled();
    if (was && !is) from = m.Now();
    if (!was && is) blanks.emplace_back(from, m.Now());
  }
  pc::Machine& m;
  pc::Picos from = 0;
  std::vector<std::pair<pc::Picos, pc::Picos>> blanks;
};

// The dot the beam is on at time t, counted from dot 0 of line 0.
int64_t DotOf(pc::Picos t) {
  const int64_t n = pc::LineAt(t);
  return n * pc::vga::kDotsPerLine + (t - pc::LineStart(n)) * pc::vga::kDotsPerLine / (pc::LineStart(n + 1) - pc::LineStart(n));
}

TEST(Real48, StoresSinThirtyTimesFortyAsTwenty) {
  const double product = std::sin(DegreesToRadians(30)) * 40;
  EXPECT_LT(product, 20.0) << "in double precision the product lies just below 20";
  EXPECT_EQ(RoundToReal48(product), 20.0);
  EXPECT_EQ(std::trunc(RoundToReal48(std::sin(DegreesToRadians(80)) * 40)), 39.0);
  // 40 significant bits: 2^-39 above 1 is kept, 2^-41 above 1 is rounded away.
  EXPECT_EQ(RoundToReal48(1.0 + std::ldexp(1.0, -39)), 1.0 + std::ldexp(1.0, -39));
  EXPECT_EQ(RoundToReal48(1.0 + std::ldexp(1.0, -41)), 1.0);
  EXPECT_EQ(RoundToReal48(-0.1), -RoundToReal48(0.1));
}

TEST(BurningLogo, FlamesFadeInBounceBurnAndEndOnACoarseMosaic) {
  PartRun run;
  CrtcWatch crtc(run.machine());
  AttrWatch attr(run.machine());
  bool bouncing = false;
  int bounce_frames = 0, black_lines = 0, wrong_dots = 0, blank_dots = 0;
  std::set<int> dash_lengths;
  int64_t flames_frame = -1;
  int black_picture_frames = 0, checked_early = 0, lit_picture_frames = 0, mirrored_flame_frames = 0;
  run.At("BurningLogo: flames", [&] { flames_frame = run.machine().FrameNumber(); });
  run.OnFrame([&](const pc::vga::Frame& f) {
    if (flames_frame < 0 || f.mode != pc::vga::DisplayMode::kMode13h) return;
    const int64_t k = f.number - flames_frame;  // flame frame f = 100 + k
    if (k >= 1 && k <= 99) {
      // Frames 100..199: the flames only, the picture still black.
      ++checked_early;
      bool black = true;
      for (int y = 0; y < 200 && black; ++y)
        for (int x = 32; x < 288 && black; ++x) black = PartRun::FramePixel(f, x, y) == PartRun::kBlack;
      black_picture_frames += black;
    }
    if (k == 700 || k == 900) {
      int lit = 0;
      for (int y = 0; y < 200; ++y)
        for (int x = 32; x < 288; ++x) lit += PartRun::FramePixel(f, x, y) != PartRun::kBlack;
      lit_picture_frames += lit > 2000;
      // Two flames, one the mirror of the other, seen at the bottom below the split (display rows
      // 160..199 show memory rows 0..39, which hold nothing but the background and the flames).
      bool mirrored = true;
      int flame = 0;
      for (int y = 160; y < 200; ++y)
        for (int x = 0; x < 32; ++x) {
          mirrored &= PartRun::FramePixel(f, x, y) == PartRun::FramePixel(f, 319 - x, y);
          flame += PartRun::FramePixel(f, x, y) != PartRun::kBlack;
        }
      mirrored_flame_frames += mirrored && flame > 50;
    }
  });
  // The flame field's heat when the sparks stop (frame 1025) and when the flames end (frame 1100).
  auto heat = [&] {
    int64_t sum = 0;
    for (int i = 0; i < 4096; ++i) sum += run.WorkB()[i];
    return sum;
  };
  int64_t heat_at_last_spark = -1, heat_at_end = -1;
  run.OnFrame([&](const pc::vga::Frame& f) {
    if (flames_frame >= 0 && f.number - flames_frame == 924) heat_at_last_spark = heat();
  });
  bool full_palette = true;
  run.At("BurningLogo: bounce", [&] {
    bouncing = true;
    heat_at_end = heat();
    const uint8_t* saved = run.WorkA() + kSavedPalette;
    for (int c = 0; c < 100; ++c) {
      const testing::Rgb6 want{saved[3 * c], saved[3 * c + 1], saved[3 * c + 2]};
      full_palette &= run.DacEntry(static_cast<uint8_t>(c)) == want;
    }
  });
  // The bounce: each SetSplitLine blanks the display from its attribute index write without the palette
  // address source bit to the one with it (three port accesses). The frame is black on exactly those dots
  // of the line the beam is on; the two scan lines of a pixel row (2r, 2r + 1, above every split line of
  // the bounce) are otherwise the same, and no line is black across the screen where its pair is not.
  run.At("BurningLogo: burn", [&] { bouncing = false; });
  run.OnFrame([&](const pc::vga::Frame& f) {
    if (!bouncing) return;
    ++bounce_frames;
    const int64_t line0 = f.number * pc::kLinesPerFrame;
    // Dot k of the frame (line * 800 + dot) blanked, for the display dots of lines 0..399.
    std::vector<bool> blank(static_cast<size_t>(400) * pc::vga::kDotsPerLine, false);
    for (const auto& [from, to] : attr.blanks) {
      const int64_t d0 = DotOf(from) - line0 * pc::vga::kDotsPerLine, d1 = DotOf(to) - line0 * pc::vga::kDotsPerLine;
      if (d1 <= 0 || d0 >= static_cast<int64_t>(blank.size())) continue;
      dash_lengths.insert(static_cast<int>(d1 - d0));
      for (int64_t d = std::max<int64_t>(d0, 0); d < std::min<int64_t>(d1, static_cast<int64_t>(blank.size())); ++d) {
        blank[static_cast<size_t>(d)] = true;
      }
    }
    auto blanked = [&](int y, int x) { return blank[static_cast<size_t>(y) * pc::vga::kDotsPerLine + x]; };
    auto all_black = [&](int y) {
      return std::all_of(f.rgb.begin() + y * 640, f.rgb.begin() + (y + 1) * 640, [](uint32_t p) { return p == 0; });
    };
    for (int y = 0; y + 1 < 400 - 2 * 40; ++y) black_lines += all_black(y) && !all_black(y ^ 1);
    for (int y = 0; y + 1 < 400 - 2 * 40; ++y) {
      const int partner = y ^ 1;
      for (int x = 0; x < 640; ++x) {
        const uint32_t px = f.rgb[static_cast<size_t>(y) * 640 + x];
        if (blanked(y, x)) {
          wrong_dots += px != 0;
          ++blank_dots;
        } else if (!blanked(partner, x)) {
          const bool w = px != f.rgb[static_cast<size_t>(partner) * 640 + x];
          wrong_dots += w;
        }
      }
    }
  });
  run.Run(&BurningLogo, "BurningLogo");
  run.ShowLastFrame();

  EXPECT_EQ(run.FramesBetween("BurningLogo: flames", "BurningLogo: bounce"), 1001);
  EXPECT_GT(bounce_frames, 100);
  EXPECT_EQ(black_lines, 0) << "no scan line of the bounce is blanked whole";
  EXPECT_EQ(wrong_dots, 0) << "black exactly where the display was blanked, else the row's other line";
  EXPECT_GT(blank_dots, 0);
  // Three port accesses of 0.5 us at 25.175 MHz: 37.8 dots.
  EXPECT_FALSE(dash_lengths.empty());
  for (int n : dash_lengths) EXPECT_TRUE(n == 37 || n == 38) << n;
  EXPECT_EQ(checked_early, 99);
  EXPECT_EQ(black_picture_frames, 99) << "the picture stays black while only the flames burn";
  EXPECT_EQ(lit_picture_frames, 2);
  EXPECT_EQ(mirrored_flame_frames, 2);
  EXPECT_TRUE(full_palette) << "colours 0..99 reach the picture's palette";
  EXPECT_GT(heat_at_end, 0);
  EXPECT_GT(heat_at_last_spark, 20 * heat_at_end) << "without sparks the flames die down";

  // The bounce: 7 x 81 steps, start address 80 v and split line 400 - 2v, after the set-up's 3200.
  std::vector<uint16_t> want;
  const int heights[7] = {40, 30, 30, 20, 20, 10, 10};
  for (int b = 0; b < 7; ++b) {
    for (int s = 0; s <= 80; ++s) {
      const int i = b % 2 == 0 ? 80 - s : s;
      const int v = static_cast<int>(std::floor(std::sin(i * M_PI / 180) * heights[b] + 1e-9));
      want.push_back(static_cast<uint16_t>(80 * v));
    }
  }
  ASSERT_GE(crtc.starts.size(), want.size() + 1);
  const std::vector<uint16_t> got(crtc.starts.end() - static_cast<long>(want.size()), crtc.starts.end());
  EXPECT_EQ(crtc.starts[crtc.starts.size() - want.size() - 1], 3200);
  EXPECT_EQ(got, want);
  EXPECT_EQ(got[0], 80 * 39) << "BounceDown(40) starts one row off the set-up's 40";
  EXPECT_EQ(got[50], 80 * 20) << "angle 30 of BounceDown(40)";
  for (size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(crtc.splits[crtc.splits.size() - want.size() + k], 400 - 2 * (want[k] / 80)) << k;
  }
  EXPECT_EQ(run.machine().vga().blocks().crtc.StartAddress(), 0);
  EXPECT_EQ(run.machine().vga().blocks().crtc.LineCompare(), 400);

  // The end: image 3 in 25-pixel blocks, each showing the picture's pixel at its top-left corner.
  const uint8_t* image3 = run.WorkB();
  int wrong = 0;
  for (uint16_t y = 0; y < 199; ++y)
    for (uint16_t x = 0; x < 320; ++x) wrong += run.Screen(x, y) != image3[(y / 25 * 25) * 320 + x / 25 * 25];
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(run.DacEntry(0), (testing::Rgb6{0, 0, 8}));
  EXPECT_EQ(run.DacEntry(255), (testing::Rgb6{63, 63, 63}));
}

TEST(BurningLogo, TheMosaicSharpeningIsPacedOnlyForClassFour) {
  struct Case {
    int16_t cpu_type;
    bool paced;
  };
  for (const Case c : {Case{4, true}, Case{3, false}}) {
    PartRun run(pc::CpuClass::k80486, c.cpu_type);
    run.Run(&BurningLogo, "BurningLogo");
    const int64_t finale = run.FramesBetween("BurningLogo: mosaic", "end BurningLogo");
    // 30 sharpening steps, 240 frames of hold, 25 coarsening steps.
    if (c.paced) {
      EXPECT_GE(finale, 300) << "two frames a sharpening step";
    } else {
      EXPECT_LT(finale, 280) << "the sharpening runs as fast as the drawing";
    }
    EXPECT_GT(finale, 240);
  }
}

}  // namespace
}  // namespace dawnsight
