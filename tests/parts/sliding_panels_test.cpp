// SlidingPanels from the screen RotozoomWindow leaves (the window part runs first on the same machine).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "part_run.h"

namespace dawnsight {
namespace {

using testing::PartRun;
using testing::Rgb6;

uint8_t At(const std::vector<uint8_t>& s, int x, int y) { return s[static_cast<size_t>(y * 320 + x)]; }

TEST(SlidingPanels, FromTheWindowsColourOnePixelsToAWhitePanel) {
  PartRun run;
  run.Run(&RotozoomWindow, "RotozoomWindow");
  const std::vector<uint8_t> before = run.ScreenBytes();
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
    remnant_colour = run.DacEntry(95);
  });
  int left_wrong = 0, centre_wrong = 0, right_not_red = 0, left_not_blue = 0;
  run.At("SlidingPanels: second picture", [&] {
    // The left and centre panels have resolved into the plain pictures (bit 0 cleared), blue and grey;
    // the right strip is red.
    for (int y = 0; y < 142; ++y)
      for (int x = 0; x < 38; ++x) {
        const uint8_t v = run.Screen(static_cast<uint16_t>(30 + x), static_cast<uint16_t>(35 + y));
        left_wrong += v != (run.WorkA()[(6 + y) * 320 + 44 + x] & 0xFE);
        const Rgb6 c = run.DacEntry(v);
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
        const Rgb6 c = run.DacEntry(run.Screen(static_cast<uint16_t>(250 + x), static_cast<uint16_t>(15 + y)));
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
  EXPECT_EQ(run.DacEntry(0), (Rgb6{0, 0, 0}));
  for (int c = 1; c < 256; ++c) EXPECT_EQ(run.DacEntry(static_cast<uint8_t>(c)), (Rgb6{63, 63, 63})) << c;
  // Image 5 in WorkA in the red ramp, image 7 in WorkB in the grey ramp with its left column blanked.
  EXPECT_TRUE(std::all_of(run.WorkA(), run.WorkA() + kPictureBytes, [](uint8_t v) { return v >= 128 && v < 192; }));
  EXPECT_TRUE(std::all_of(run.WorkB(), run.WorkB() + kPictureBytes, [](uint8_t v) { return v < 64; }));
  for (int y = 1; y <= 170; ++y) EXPECT_EQ(run.WorkB()[y * 320 + 171], 0) << y;
}

}  // namespace
}  // namespace dawnsight
