// The two parts the shipped flags switch off, run directly: FullRotozoom and UfoStarfield.
#include "dawnsight/parts/parts.h"
#include "part_test.h"

namespace dawnsight::testing {
namespace {

class SwitchedOffTest : public PartTest {
 protected:
  SwitchedOffTest() { vga().SetMode13h(); }
};

// 151 unpaced frames over columns 0..254; the zoom alternates 513 and 515 and the angle turns from 192 by 2
// a frame, passing 254 to 0, so the last frame is angle 236 at zoom 513. Columns 255..319 keep the picture
// as loaded to the screen.
TEST_F(SwitchedOffTest, FullRotozoomEndsOnTheLastRotationAndKeepsThePictureBesideIt) {
  FullRotozoom(demo());
  // The texture, image 20 of sighting.pxo, as loaded into WorkB; the same picture on a second machine.
  pc::Machine other(Config());
  Demo reference(other);
  reference.gfx.vga.SetMode13h();
  reference.gfx.pcx.LoadArchiveImage(1, 20, 0, 0, kVideoMem, 0, 0);
  reference.gfx.pcx.LoadArchiveImage(1, 20, 0, 0, kWorkB, 0, 0);
  reference.gfx.vga.CopySineTable();
  for (uint16_t o = 0; o < kPictureBytes; ++o) ASSERT_EQ(WorkB()[o], other.Ram(kWorkB)[o]) << o;
  reference.kernels.RotoZoomClipped(0, 0, 255, 200, 236, 513, kWorkB, kVideoMem);
  int black = 0;
  for (uint16_t y = 0; y < 200; ++y) {
    for (uint16_t x = 0; x < 320; ++x) {
      const uint16_t o = static_cast<uint16_t>(y * 320 + x);
      ASSERT_EQ(Video(o), other.Peek(kVideoMem, o)) << x << "," << y;
      black += x < 255 && Video(o) == 0;
    }
  }
  // Source rows above 200 of the wrap-around texture come out as black bands.
  EXPECT_GT(black, 2000);
}

// The picture fades in, a white flash, then the stars. A star is reset when its depth falls to 3 or its
// projection leaves columns 1..320 or rows 1..200; at the end every star is in flight or newly reset, and
// each star in flight is plotted at its stored offset in colour 240 + depth / 16.
TEST_F(SwitchedOffTest, UfoStarfieldFadesFlashesAndKeepsItsStarsInFlight) {
  int white = 0, frames = 0;
  uint64_t before_flash = 0, previous = 0;
  OnFrame([&](const Frame& f) {
    ++frames;
    const bool all_white = Pixel(f, 3, 3) == 0xFFFFFF && Pixel(f, 300, 190) == 0xFFFFFF;
    if (all_white && white == 0) before_flash = previous;
    white += all_white;
    previous = f.Hash();
  });
  UfoStarfield(demo());
  OnFrame(nullptr);
  EXPECT_EQ(white, 5);
  EXPECT_NE(before_flash, 0u);
  // 64 fade steps of 1500 scan lines, 180 frames, the 5-frame flash, then the unpaced stars.
  EXPECT_GT(frames, 64 * 1500 / 449 + 180 + 5);
  EXPECT_EQ(ReadDac(240), (Rgb{0, 0, 0}));
  EXPECT_EQ(ReadDac(246), (Rgb{24, 24, 24}));
  EXPECT_EQ(ReadDac(255), (Rgb{60, 60, 60}));

  int plotted = 0, matching = 0;
  std::vector<bool> star_pixel(65536, false);
  for (int k = 0; k < 1000; ++k) {
    const uint8_t* r = WorkA() + kStarTable + 10 * k;
    const uint16_t z = static_cast<uint16_t>(r[0] | r[1] << 8);
    const int16_t x = static_cast<int16_t>(r[2] | r[3] << 8), y = static_cast<int16_t>(r[4] | r[5] << 8);
    const uint16_t off = static_cast<uint16_t>(r[6] | r[7] << 8);
    ASSERT_GE(z, 4) << k;
    ASSERT_LE(z, 100) << k;
    ASSERT_GE(x, -32);
    ASSERT_LE(x, 31);
    ASSERT_GE(y, -32);
    ASSERT_LE(y, 31);
    if (z == 100) continue;  // reset in the last step: not drawn yet
    const int16_t sx = static_cast<int16_t>(x * 250 / static_cast<int16_t>(z) + 160);
    const int16_t sy = static_cast<int16_t>(y * 250 / static_cast<int16_t>(z) + 100);
    ASSERT_EQ(off, static_cast<uint16_t>(sy * 320 + sx)) << k;
    // (A star plotted or erased later in the same step may share the pixel.)
    matching += Video(off) == 240 + (z >> 4);
    star_pixel[off] = true;
    ++plotted;
  }
  EXPECT_GT(plotted, 500);
  EXPECT_GT(matching, plotted * 95 / 100);
  // Nothing else on the screen: every other pixel erased or never drawn.
  for (uint32_t o = 0; o < kPictureBytes; ++o) {
    if (!star_pixel[o]) {
      const uint8_t v = Video(static_cast<uint16_t>(o));
      ASSERT_TRUE(v == 0 || (v >= 240 && v <= 246)) << o;
    }
  }
}

}  // namespace
}  // namespace dawnsight::testing
