// RotozoomWindow on a fresh machine in the linear mode, as the burning logo leaves it (the part sets up
// everything else itself).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "part_run.h"

namespace dawnsight {
namespace {

using testing::PartRun;
using testing::Rgb6;

uint8_t At(const std::vector<uint8_t>& s, int x, int y) { return s[static_cast<size_t>(y * 320 + x)]; }

bool InWindow(int x, int y) { return x >= 19 && x <= 299 && y >= 21 && y <= 180; }

TEST(RotozoomWindow, ZoomsOutSpinsAWindowAndSlidesItsFrameLinesAway) {
  PartRun run;
  std::vector<uint8_t> zoomed, spun, lines_moved;
  run.At("RotozoomWindow: window", [&] { zoomed = run.ScreenBytes(); });
  run.At("RotozoomWindow: vertical lines", [&] { spun = run.ScreenBytes(); });
  run.At("RotozoomWindow: horizontal lines", [&] { lines_moved = run.ScreenBytes(); });
  pc::vga::Frame last;
  run.OnFrame([&](const pc::vga::Frame& f) { last = f; });
  run.Run(&RotozoomWindow, "RotozoomWindow");
  run.ShowLastFrame();
  ASSERT_FALSE(zoomed.empty());
  ASSERT_FALSE(spun.empty());
  ASSERT_FALSE(lines_moved.empty());

  // The zoom-out and the window loop run unpaced, but take many frames on the default machine.
  EXPECT_GT(run.FramesBetween("begin RotozoomWindow", "RotozoomWindow: window"), 5);
  EXPECT_GT(run.FramesBetween("RotozoomWindow: window", "RotozoomWindow: vertical lines"), 100);
  EXPECT_EQ(run.FramesBetween("RotozoomWindow: vertical lines", "RotozoomWindow: horizontal lines"), 200);
  EXPECT_EQ(run.FramesBetween("RotozoomWindow: horizontal lines", "end RotozoomWindow"), 319 + 200);

  // The window loop draws inside columns 19..299, rows 21..180 only.
  int outside_changed = 0, inside_changed = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const bool changed = At(zoomed, x, y) != At(spun, x, y);
      (InWindow(x, y) ? inside_changed : outside_changed) += changed;
    }
  EXPECT_EQ(outside_changed, 0);
  EXPECT_GT(inside_changed, 281 * 160 / 2);

  // After 200 frames column 18 has moved up into the colour of its row 199, column 300 down into that
  // of its row 0.
  for (int y = 0; y < 200; ++y) {
    EXPECT_EQ(At(lines_moved, 18, y), At(spun, 18, 199)) << y;
    EXPECT_EQ(At(lines_moved, 300, y), At(spun, 300, 0)) << y;
  }
  // After 319 frames row 20 has moved left, filled from column 0 of row 21, and row 181 right, filled
  // from its column 1; row 20 keeps its old last pixel at column 0, row 181 its column 0.
  EXPECT_EQ(run.Screen(0, 20), At(lines_moved, 319, 20));
  EXPECT_EQ(run.Screen(0, 181), At(lines_moved, 0, 181));
  for (uint16_t x = 1; x < 320; ++x) {
    EXPECT_EQ(run.Screen(x, 20), At(lines_moved, 0, 21)) << x;
    EXPECT_EQ(run.Screen(x, 181), At(lines_moved, 1, 181)) << x;
  }
  // What is seen: the lines are a single colour across the screen.
  for (int x = 1; x < 320; ++x) {
    EXPECT_EQ(PartRun::FramePixel(last, x, 20), run.DisplayColour(At(lines_moved, 0, 21))) << x;
  }

  // The hand-over: image 17's palette in the DAC, image 4 and the colour-1 band in WorkB, image 17 and
  // SineCopy in WorkA.
  PartRun picture;
  picture.demo().gfx.pcx.LoadArchiveImage(1, 17, 0, 0, kWorkA, 0, 0);
  for (int c = 0; c < 256; ++c) EXPECT_EQ(run.DacEntry(static_cast<uint8_t>(c)), picture.DacEntry(static_cast<uint8_t>(c))) << c;
  EXPECT_TRUE(std::equal(run.WorkA(), run.WorkA() + kPictureBytes, picture.WorkA()));
  EXPECT_TRUE(std::all_of(run.WorkB() + 0xFA00, run.WorkB() + 0x10000, [](uint8_t v) { return v == 1; }));
  for (size_t i = 0; i < SineTable.size(); ++i) EXPECT_EQ(static_cast<int8_t>(run.WorkA()[kSineCopy + i]), SineTable[i]);
}

}  // namespace
}  // namespace dawnsight
