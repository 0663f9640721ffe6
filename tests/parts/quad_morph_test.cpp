// QuadMorph from the white panel the sliding panels leave, built on a fresh machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "part_run.h"

namespace dawnsight {
namespace {

using testing::PartRun;
using testing::Rgb6;

// The screen SlidingPanels leaves: colour 255 over columns 101..219 of rows 16..183 on colour 0; colour
// 0 black, every other colour white.
void WhitePanel(PartRun& run) {
  Palette& p = run.demo().gfx.palette;
  p.SetDacColor(0, 0, 0, 0);
  for (int c = 1; c < 256; ++c) p.SetDacColor(static_cast<uint8_t>(c), 63, 63, 63);
  for (uint16_t y = 16; y <= 183; ++y)
    for (uint16_t x = 101; x <= 219; ++x) run.machine().Poke(kVideoMem, static_cast<uint16_t>(y * 320 + x), 255);
}

struct Extent {
  int x0 = 320, x1 = -1, y0 = 200, y1 = -1;
  uint8_t lo = 255, hi = 0;
};
Extent NonZero(PartRun& run) {
  Extent e;
  for (uint16_t y = 0; y < 200; ++y)
    for (uint16_t x = 0; x < 320; ++x) {
      const uint8_t v = run.Screen(x, y);
      if (v == 0) continue;
      e.x0 = std::min<int>(e.x0, x), e.x1 = std::max<int>(e.x1, x);
      e.y0 = std::min<int>(e.y0, y), e.y1 = std::max<int>(e.y1, y);
      e.lo = std::min(e.lo, v), e.hi = std::max(e.hi, v);
    }
  return e;
}

TEST(QuadMorph, ThePanelShadesInSpinsAndEndsAsTheSquare) {
  PartRun run;
  WhitePanel(run);
  Extent first;
  int panel_shaded = 0;
  run.At("QuadMorph: spin", [&] {
    // The fade has brought in the ramp, and the first flat frame is the upright rectangle.
    for (uint8_t i = 1; i <= 40; ++i) {
      panel_shaded += run.DacEntry(i) == Rgb6{static_cast<uint8_t>(i + 10), 10, static_cast<uint8_t>(50 - i)};
    }
    first = NonZero(run);
  });
  pc::vga::Frame last;
  run.OnFrame([&](const pc::vga::Frame& f) { last = f; });
  run.Run(&QuadMorph, "QuadMorph");
  run.ShowLastFrame();

  EXPECT_EQ(panel_shaded, 40);
  // Corners (100, 18) and (220, 182): the fill covers columns 100..218, rows 18..182.
  EXPECT_EQ(first.x0, 100);
  EXPECT_EQ(first.x1, 218);
  EXPECT_EQ(first.y0, 18);
  EXPECT_EQ(first.y1, 182);
  EXPECT_GT(run.FramesBetween("QuadMorph: spin", "end QuadMorph"), 40) << "the spin shows over many frames";

  // The last frame: the 140 x 140 square flat and upright over columns 90..228, rows 30..170, every
  // pixel of it drawn, shades 10..40.
  const Extent square = NonZero(run);
  EXPECT_EQ(square.x0, 90);
  EXPECT_EQ(square.x1, 228);
  EXPECT_EQ(square.y0, 30);
  EXPECT_EQ(square.y1, 170);
  EXPECT_GE(square.lo, 10);
  EXPECT_LE(square.hi, 40);
  int holes = 0, wrong_seen = 0;
  for (uint16_t y = 0; y < 200; ++y)
    for (uint16_t x = 0; x < 320; ++x) {
      const bool in = x >= 90 && x <= 228 && y >= 30 && y <= 170;
      holes += in && run.Screen(x, y) == 0;
      wrong_seen += PartRun::FramePixel(last, x, y) != (in ? run.DisplayColour(run.Screen(x, y)) : PartRun::kBlack);
    }
  EXPECT_EQ(holes, 0);
  EXPECT_EQ(wrong_seen, 0);
  // WorkA cleared, SineCopy2 in WorkB.
  EXPECT_TRUE(std::all_of(run.WorkA() + kPictureBytes + 320, run.WorkA() + 0x10000, [](uint8_t v) { return v == 0; }));
  for (size_t i = 0; i < SineTable.size(); ++i) EXPECT_EQ(static_cast<int8_t>(run.WorkB()[kSineCopy2 + i]), SineTable[i]);
}

}  // namespace
}  // namespace dawnsight
