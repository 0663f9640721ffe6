#include "gfx_fixture.h"

namespace dawnsight::testing {
namespace {

class KernelsTest : public GfxTest {
 protected:
  KernelsTest() {
    gfx().vga.SetMode13h();
    gfx().vga.CopySineTable();
  }
  void Star(int k, uint16_t z, int16_t x, int16_t y, uint16_t off) {
    uint8_t* r = WorkA() + kStarTable + 10 * k;
    const uint16_t v[4] = {z, static_cast<uint16_t>(x), static_cast<uint16_t>(y), off};
    for (int i = 0; i < 4; ++i) {
      r[2 * i] = static_cast<uint8_t>(v[i] & 0xFF);
      r[2 * i + 1] = static_cast<uint8_t>(v[i] >> 8);
    }
  }
  uint16_t StarWord(int k, int field) {
    const uint8_t* r = WorkA() + kStarTable + 10 * k + 2 * field;
    return static_cast<uint16_t>(r[0] | r[1] << 8);
  }
};

TEST_F(KernelsTest, RotoZoomClippedSpecialValues) {
  for (uint32_t i = 0; i < 65536; ++i) WorkB()[i] = static_cast<uint8_t>(1 + i % 200);
  // Zoom 0: the whole rectangle is texture pixel (0, 0).
  kernels().RotoZoomClipped(10, 10, 50, 40, 77, 0, kWorkB, kVideoMem);
  for (int y = 10; y < 50; ++y) {
    for (int x = 10; x < 60; ++x) ASSERT_EQ(Video(static_cast<uint16_t>(y * 320 + x)), 1) << x << "," << y;
  }
  EXPECT_EQ(Video(10 * 320 + 9), 0);
  // Angle 0, zoom 256: texture rows run right to left from -50; rows 201..255 of the wrap are black.
  std::fill_n(WorkB(), 65536, 0xFF);
  kernels().RotoZoomClipped(0, 100, 200, 100, 0, 256, kWorkB, kVideoMem);
  for (int i = 0; i < 200; ++i) {
    const int row = i + 1 - 50;
    ASSERT_EQ(Video(static_cast<uint16_t>(100 * 320 + 199 - i)), row < 0 || row > 200 ? 0 : 0xFF) << i;
  }
}

TEST_F(KernelsTest, PlasmaUnchainedFlatAndPhases) {
  gfx().vga.SetUnchained();
  kernels().PlasmaPhase = {64, 0, 0, 0};  // sines 64 + 0 + 0 + 0
  kernels().PlasmaUnchained(2, 3, 10, 4, 0, 0, 0, 0, 1, 2, 3, 4, 0);
  for (int r = 0; r < 4; ++r) {
    const uint16_t row = static_cast<uint16_t>(3 * 80 + 2 + r * 640);
    for (int i = 0; i < 20; ++i) {
      ASSERT_EQ(Video(row + i), 64) << r << "," << i;
      ASSERT_EQ(Video(row + 320 + i), 64) << r << "," << i;
    }
    EXPECT_EQ(Video(row + 20), 0);
    EXPECT_EQ(Video(row + 80), 0);
  }
  EXPECT_EQ(kernels().PlasmaPhase, (std::array<uint8_t, 4>{67, 4, 1, 2}));
  kernels().ResetPlasmaPhases();
  EXPECT_EQ(kernels().PlasmaPhase, (std::array<uint8_t, 4>{0, 0, 0, 0}));
  // Column steps: the second word of a row adds the column phases.
  kernels().PlasmaUnchained(0, 0, 2, 1, 64, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(Video(0), 0);
  EXPECT_EQ(Video(2), 64);
}

TEST_F(KernelsTest, StarfieldInitAndFirstStepDrawNothing) {
  std::fill_n(WorkA(), 100, 0x11);
  kernels().StarfieldInit(5);
  EXPECT_EQ(Dac(255), (Rgb{3, 3, 3}));
  EXPECT_EQ(Dac(240), (Rgb{63, 63, 63}));
  EXPECT_EQ(WorkA()[49], 0);
  EXPECT_EQ(WorkA()[50], 0x11);
  kernels().StarfieldStep(5, 1, 0, 0, 90);
  for (uint32_t i = 0; i < 64000; ++i) ASSERT_EQ(Video(static_cast<uint16_t>(i)), 0);
  // Every star was reset: z 100 and x, y from two calls of NextRandom each (5 >> 10 = 0, 54558 >> 10 = 53).
  EXPECT_EQ(StarWord(0, 0), 100);
  EXPECT_EQ(static_cast<int16_t>(StarWord(0, 1)), -32);
  EXPECT_EQ(static_cast<int16_t>(StarWord(0, 2)), 53 - 32);
}

TEST_F(KernelsTest, StarfieldEdgesOfTheScreen) {
  struct Case {
    const char* name;
    int16_t x, y;
    bool plotted;
    uint16_t offset;
  };
  // z 10 - speed 1 = 9, scale 90: sx = 10x + 160, sy = 10y + 100.
  const Case cases[] = {
      {"sx 320 lands in column 0 of the next row", 16, 0, true, 101 * 320},
      {"sy 200 lands below the screen", 0, 10, true, 200 * 320 + 160},
      {"sx 321 resets", 17, 0, false, 0},
      {"sx 0 resets", -16, 0, false, 0},
      {"sy 0 resets", 0, -10, false, 0},
  };
  for (const Case& c : cases) {
    m().Poke(kVideoMem, 1234, 0x77);
    Star(0, 10, c.x, c.y, 1234);
    kernels().StarfieldStep(1, 1, 0, 0, 90);
    if (c.plotted) {
      EXPECT_EQ(Video(1234), 0) << c.name;  // the previous pixel erased
      EXPECT_EQ(StarWord(0, 3), c.offset) << c.name;
      EXPECT_EQ(Video(c.offset), 240) << c.name;
      m().Poke(kVideoMem, c.offset, 0);
    } else {
      EXPECT_EQ(Video(1234), 0x77) << c.name;
      EXPECT_EQ(StarWord(0, 0), 100) << c.name;
      EXPECT_EQ(StarWord(0, 3), 1234) << c.name;  // kept, to be erased at the next plot
    }
  }
  // A speed that would divide by zero resets the star instead.
  Star(0, 4, 1, 1, 0);
  kernels().StarfieldStep(1, 4, 0, 0, 90);
  EXPECT_EQ(StarWord(0, 0), 100);
}

}  // namespace
}  // namespace dawnsight::testing
