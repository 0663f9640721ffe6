// PicturePlasma from the square the quad leaves, built on a fresh machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "part_run.h"

namespace dawnsight {
namespace {

using testing::PartRun;
using testing::Rgb6;

TEST(PicturePlasma, AWindowOfPlasmaOverThePictureThenAWhiteScreen) {
  PartRun run;
  // The square the quad leaves, in its ramp.
  for (uint8_t i = 1; i <= 40; ++i) run.demo().gfx.palette.SetDacColor(i, static_cast<uint8_t>(i + 10), 10, static_cast<uint8_t>(50 - i));
  for (uint16_t y = 30; y <= 170; ++y)
    for (uint16_t x = 90; x <= 228; ++x) run.machine().Poke(kVideoMem, static_cast<uint16_t>(y * 320 + x), 25);

  int window_low = -1, outside_lit = -1, wrong_sum = -1;
  std::set<uint8_t> window_colours;
  std::array<uint8_t, 4> phases{};
  run.At("PicturePlasma: white", [&] {
    window_low = outside_lit = wrong_sum = 0;
    phases = run.demo().kernels.PlasmaPhase;
    // The last frame drew with the phases before its advance (p0 -4, p1 -1, p3 -2).
    const uint8_t p0 = static_cast<uint8_t>(phases[0] - 4), p1 = static_cast<uint8_t>(phases[1] - 1);
    const uint8_t p2 = phases[2], p3 = static_cast<uint8_t>(phases[3] - 2);
    auto sine = [](int a) { return SineTable[static_cast<uint8_t>(a)]; };
    for (uint16_t y = 0; y < 200; ++y)
      for (uint16_t x = 0; x < 320; ++x) {
        const uint8_t v = run.Screen(x, y);
        const bool in = x >= 90 && x <= 230 && y >= 30 && y <= 169;
        if (!in) {
          outside_lit += v != 0;
          continue;
        }
        window_colours.insert(v);
        window_low += v >= 1 && v <= 32;
        const int px = x - 90, py = y - 30;
        uint8_t want = static_cast<uint8_t>(sine(p0 + py) + sine(p1 + py) + sine(p2 + px) + sine(p3 + px) +
                                            4 * run.WorkA()[py * 320 + px]);
        if (want <= 32) want = 0;
        wrong_sum += v != want;
      }
  });
  pc::vga::Frame last;
  run.OnFrame([&](const pc::vga::Frame& f) { last = f; });
  run.Run(&PicturePlasma, "PicturePlasma");
  run.ShowLastFrame();

  EXPECT_EQ(window_low, 0) << "no window pixel has a colour from 1 to 32";
  EXPECT_EQ(outside_lit, 0);
  EXPECT_EQ(wrong_sum, 0);
  EXPECT_GT(window_colours.size(), 64u);
  // 215 plasma frames, unpaced: p0 moved by 4 a frame, p1 by 1, p3 by 2, p2 not at all.
  EXPECT_EQ(phases, (std::array<uint8_t, 4>{static_cast<uint8_t>(215 * 4), 215, 0, static_cast<uint8_t>(215 * 2)}));
  EXPECT_GT(run.FramesBetween("PicturePlasma: plasma", "PicturePlasma: white"), 30);
  EXPECT_EQ(run.FramesBetween("PicturePlasma: white", "end PicturePlasma"), 64);

  // A white screen in colour 255, every colour white.
  int not_255 = 0, not_white = 0;
  for (uint16_t off = 0; off < kPictureBytes; ++off) not_255 += run.ScreenAt(off) != 255;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) not_white += PartRun::FramePixel(last, x, y) != PartRun::kWhite;
  EXPECT_EQ(not_255, 0);
  EXPECT_EQ(not_white, 0);
  for (int c = 0; c < 256; ++c) EXPECT_EQ(run.DacEntry(static_cast<uint8_t>(c)), (Rgb6{63, 63, 63})) << c;
}

}  // namespace
}  // namespace dawnsight
