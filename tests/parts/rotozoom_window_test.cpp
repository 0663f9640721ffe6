// RotozoomWindow on a fresh machine in the linear mode, as the burning logo leaves it (the part sets up
// everything else itself), and SlidingPanels from the screen RotozoomWindow leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "part_fixture.h"

namespace dawnsight {
namespace {

using testing::PartRun;
using testing::Rgb6;

std::vector<uint8_t> Snapshot(PartRun& run) {
  std::vector<uint8_t> s(kPictureBytes);
  for (uint16_t off = 0; off < kPictureBytes; ++off) s[off] = run.ScreenAt(off);
  return s;
}

uint8_t At(const std::vector<uint8_t>& s, int x, int y) { return s[static_cast<size_t>(y * 320 + x)]; }

bool InWindow(int x, int y) { return x >= 19 && x <= 299 && y >= 21 && y <= 180; }

TEST(RotozoomWindow, ZoomsOutSpinsAWindowAndSlidesItsFrameLinesAway) {
  PartRun run;
  std::vector<uint8_t> zoomed, spun, lines_moved;
  run.At("RotozoomWindow: window", [&] { zoomed = Snapshot(run); });
  run.At("RotozoomWindow: vertical lines", [&] { spun = Snapshot(run); });
  run.At("RotozoomWindow: horizontal lines", [&] { lines_moved = Snapshot(run); });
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
  for (int c = 0; c < 256; ++c) EXPECT_EQ(run.Dac(static_cast<uint8_t>(c)), picture.Dac(static_cast<uint8_t>(c))) << c;
  EXPECT_TRUE(std::equal(run.WorkA(), run.WorkA() + kPictureBytes, picture.WorkA()));
  EXPECT_TRUE(std::all_of(run.WorkB() + 0xFA00, run.WorkB() + 0x10000, [](uint8_t v) { return v == 1; }));
  for (size_t i = 0; i < SineTable.size(); ++i) EXPECT_EQ(static_cast<int8_t>(run.WorkA()[kSineCopy + i]), SineTable[i]);
}

TEST(SlidingPanels, FromTheWindowsColourOnePixelsToAWhitePanel) {
  PartRun run;
  run.Run(&RotozoomWindow, "RotozoomWindow");
  const std::vector<uint8_t> before = Snapshot(run);
  ASSERT_GT(std::count(before.begin() + 35 * 320, before.begin() + 177 * 320, 1), 0)
      << "the window leaves pixels of colour 1";

  int remnant_wrong = 0;
  Rgb6 remnant_colour{};
  run.At("SlidingPanels: pictures", [&] {
    // Only the colour-1 pixels of columns 30..67, rows 35..176 are left, in colour 95.
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const bool kept = x >= 30 && x <= 67 && y >= 35 && y <= 176 && At(before, x, y) == 1;
        remnant_wrong += run.Screen(static_cast<uint16_t>(x), static_cast<uint16_t>(y)) != (kept ? 95 : 0);
      }
    remnant_colour = run.Dac(95);
  });
  int left_wrong = 0, centre_wrong = 0, right_not_red = 0, left_not_blue = 0;
  run.At("SlidingPanels: second picture", [&] {
    // The left and centre panels have resolved into the plain pictures (bit 0 cleared), blue and grey;
    // the right strip is red.
    for (int y = 0; y < 142; ++y)
      for (int x = 0; x < 38; ++x) {
        const uint8_t v = run.Screen(static_cast<uint16_t>(30 + x), static_cast<uint16_t>(35 + y));
        left_wrong += v != (run.WorkA()[(6 + y) * 320 + 44 + x] & 0xFE);
        const Rgb6 c = run.Dac(v);
        left_not_blue += c.r != 0 || c.g != 0;
      }
    for (int y = 0; y < 170; ++y)
      for (int x = 0; x < 120; ++x) {
        const uint8_t v = run.Screen(static_cast<uint16_t>(100 + x), static_cast<uint16_t>(15 + y));
        centre_wrong += v != (run.WorkB()[(15 + y) * 320 + 100 + x] & 0xFE);
      }
    for (int y = 0; y < 170; ++y)
      for (int x = 0; x < 40; ++x) {
        if (y >= 100 && y < 110) continue;  // the rows between the two halves
        const Rgb6 c = run.Dac(run.Screen(static_cast<uint16_t>(250 + x), static_cast<uint16_t>(15 + y)));
        right_not_red += c.g != 0 || c.b != 0;
      }
  });
  pc::vga::Frame last;
  run.OnFrame([&](const pc::vga::Frame& f) { last = f; });
  run.Run(&SlidingPanels, "SlidingPanels");
  run.ShowLastFrame();

  EXPECT_EQ(remnant_wrong, 0);
  EXPECT_EQ(remnant_colour, (Rgb6{0, 0, 30}));
  EXPECT_EQ(left_wrong, 0);
  EXPECT_EQ(centre_wrong, 0);
  EXPECT_EQ(left_not_blue, 0);
  EXPECT_EQ(right_not_red, 0);

  // Everything but the picture loads, the segment operations and the cross-fade is paced: 2,562 frames.
  const int64_t paced = run.FramesBetween("SlidingPanels: remnant", "SlidingPanels: pictures") +
                        run.FramesBetween("SlidingPanels: panels", "SlidingPanels: second picture") +
                        run.FramesBetween("SlidingPanels: halves", "SlidingPanels: white");
  EXPECT_EQ(paced, 2562);
  EXPECT_LT(run.FramesBetween("begin SlidingPanels", "end SlidingPanels"), 2562 + 70);

  // The screen it leaves: white over columns 101..219 of rows 16..183, black everywhere else (column
  // 100 included); colour 0 black, every other colour white.
  int wrong = 0, wrong_seen = 0;
  for (uint16_t y = 0; y < 200; ++y)
    for (uint16_t x = 0; x < 320; ++x) {
      const bool white = x >= 101 && x <= 219 && y >= 16 && y <= 183;
      wrong += run.Screen(x, y) != (white ? 255 : 0);
      wrong_seen += PartRun::FramePixel(last, x, y) != (white ? PartRun::kWhite : PartRun::kBlack);
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(wrong_seen, 0);
  EXPECT_EQ(run.Dac(0), (Rgb6{0, 0, 0}));
  for (int c = 1; c < 256; ++c) EXPECT_EQ(run.Dac(static_cast<uint8_t>(c)), (Rgb6{63, 63, 63})) << c;
  // Image 5 in WorkA in the red ramp, image 7 in WorkB in the grey ramp with its left column blanked.
  EXPECT_TRUE(std::all_of(run.WorkA(), run.WorkA() + kPictureBytes, [](uint8_t v) { return v >= 128 && v < 192; }));
  EXPECT_TRUE(std::all_of(run.WorkB(), run.WorkB() + kPictureBytes, [](uint8_t v) { return v < 64; }));
  for (int y = 1; y <= 170; ++y) EXPECT_EQ(run.WorkB()[y * 320 + 171], 0) << y;
}

}  // namespace
}  // namespace dawnsight
