#include "dawnsight/parts/jelly_and_waves.h"

#include <map>
#include <set>

#include "dawnsight/parts/parts.h"
#include "part_test.h"

namespace dawnsight::testing {
namespace {

class JellyTest : public PartTest {
 protected:
  WaveSpriteState sprite;
  // The sprite page set up as WaveSpriteFrame leaves it for WaveSpriteDraw: unchained, 80-byte rows.
  void Unchained() {
    vga().SetUnchained();
    vga().SetPixelHeight(2);
    vga().SetVirtualWidth(320);
  }
  // Sprite source in WorkA: every pixel of rows 72..192 of columns 77..197 non-zero.
  void SpriteSource() {
    for (uint16_t y = 0; y < 200; ++y) {
      for (uint16_t x = 0; x < 320; ++x) WorkA()[y * 320 + x] = static_cast<uint8_t>(1 + (x + y) % 15);
    }
  }
  void Factors(uint8_t x, uint8_t y) {
    for (int i = 1; i <= 150; ++i) {
      WorkA()[kWaveXFactors + i] = x;
      WorkA()[kWaveYFactors + i] = y;
    }
  }
  // Rows of page p holding any non-zero pixel.
  std::set<int> InkedRows(uint16_t page) {
    std::set<int> rows;
    for (uint16_t y = 0; y < 200; ++y) {
      for (uint16_t x = 0; x < 320; ++x) {
        if (PlanePixel(page, x, y) != 0) {
          rows.insert(y);
          break;
        }
      }
    }
    return rows;
  }
};

TEST_F(JellyTest, CentredWarpDrawsThePictureUnscaledAndLeavesTheRestAlone) {
  vga().SetMode13h();
  for (uint16_t o = 0; o < kPictureBytes; ++o) m().Poke(kVideoMem, o, 0xEE);
  for (uint32_t o = 0; o < 65536; ++o) WorkB()[o] = static_cast<uint8_t>(o % 251);
  JellyWarp(demo(), 75, 85, 150, 170, kWorkB);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t want = (x >= 80 && x <= 229 && y <= 169) ? WorkB()[y * 320 + x - 79] : 0xEE;
      ASSERT_EQ(Video(static_cast<uint16_t>(y * 320 + x)), want) << x << "," << y;
    }
  }
}

TEST_F(JellyTest, OffCentreWarpPutsThePictureCentreOnTheGivenPoint) {
  vga().SetMode13h();
  // A picture that is 1 in its right and lower half, 0 elsewhere: the corner of the four quadrants.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) WorkB()[y * 320 + x] = (x >= 76 && y >= 85) ? 1 : 0;
  }
  for (auto [a, b] : {std::pair{55, 95}, std::pair{95, 66}, std::pair{58, 75}}) {
    JellyWarp(demo(), static_cast<uint16_t>(a), static_cast<uint16_t>(b), 150, 170, kWorkB);
    // The quadrant corner lands within a pixel of (80 + a, b).
    int first_x = -1, first_y = -1;
    for (int x = 80; x < 320 && first_x < 0; ++x) {
      if (Video(static_cast<uint16_t>(150 * 320 + x)) == 1) first_x = x;
    }
    for (int y = 0; y < 200 && first_y < 0; ++y) {
      if (Video(static_cast<uint16_t>(y * 320 + 200)) == 1) first_y = y;
    }
    EXPECT_NEAR(first_x, 80 + a, 1) << a << "," << b;
    EXPECT_NEAR(first_y, b, 1) << a << "," << b;
  }
}

TEST_F(JellyTest, SpriteIsCutAtRow180AndDropsAboveRow1) {
  Unchained();
  SpriteSource();
  vga().ClearPage(1, 0);
  // Factors 250: kx = ky = 133, the sprite stretched about twice, reaching beyond the rows kept.
  Factors(250, 250);
  WaveSpriteDraw(demo(), 160, 100, 1, 75, 70, 120, 120, kWorkA, kVideoMem);
  // Unclipped, its rows would run from -20 to 225 in steps of 4.
  const std::set<int> rows = InkedRows(1);
  ASSERT_FALSE(rows.empty());
  EXPECT_GE(*rows.begin(), 1);
  EXPECT_LE(*rows.begin(), 5);
  EXPECT_LE(*rows.rbegin(), 181);  // the lower pixel of a block at row 180
  EXPECT_GE(*rows.rbegin(), 177);
  // Unscaled (factors 120 give kx = ky = 64): each source 2x2 block at (cx - 60 + u, cy - 60 + v), colour 0
  // transparent for the pixel and the one below it.
  vga().ClearPage(1, 7);
  WorkA()[(70 + 120) * 320 + 75 + 120] = 0;  // the upper left pixel of block u = v = 120
  Factors(120, 120);
  WaveSpriteDraw(demo(), 160, 100, 1, 75, 70, 120, 120, kWorkA, kVideoMem);
  EXPECT_EQ(PlanePixel(1, 220, 160), 7);
  EXPECT_EQ(PlanePixel(1, 220, 161), 7);
  EXPECT_EQ(PlanePixel(1, 221, 160), WorkA()[190 * 320 + 196]);
  EXPECT_EQ(PlanePixel(1, 221, 161), WorkA()[191 * 320 + 196]);
  EXPECT_EQ(PlanePixel(1, 102, 42), WorkA()[72 * 320 + 77]);  // block u = v = 2
  EXPECT_EQ(PlanePixel(1, 101, 42), 7);
  EXPECT_EQ(PlanePixel(1, 102, 41), 7);
}

TEST_F(JellyTest, FrameShowsTheSpriteWithItsReflectionOnRows152To191) {
  Unchained();
  SpriteSource();
  BuildWaveTables(demo());
  std::vector<Frame> frames;
  OnFrame([&](const Frame& f) { frames.push_back(f); });
  for (int k = 0; k < 3; ++k) WaveSpriteFrame(demo(), sprite, 0, 40, 40, 3, 2, 7);
  vga().WaitVRetrace();
  OnFrame(nullptr);
  ASSERT_GE(frames.size(), 4u);
  const Frame& f = frames.back();
  EXPECT_EQ(f.mode, pc::vga::DisplayMode::kUnchained);
  // Rows 152..191 repeat rows 151, 148, ... 34 of the picture; rows below stay clear.
  for (int k = 0; k < 40; ++k) {
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(Pixel(f, x, 152 + k), Pixel(f, x, 151 - 3 * k)) << x << "," << k;
    }
  }
  int sprite_pixels = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      if (y >= 192) {
        ASSERT_EQ(Pixel(f, x, y), 0u) << x << "," << y;
      }
      sprite_pixels += y < 152 && Pixel(f, x, y) != 0;
    }
  }
  EXPECT_GT(sprite_pixels, 5000);
  // The pages alternate: each frame is drawn into the page not on display.
  EXPECT_EQ(sprite.DrawPage, 0);
  EXPECT_EQ(sprite.ShownPage, 1);
}

TEST_F(JellyTest, BounceTurnsAtItsLimitsAndStepsBackInTheSameFrame) {
  Unchained();
  BuildWaveTables(demo());
  struct Case {
    int16_t x, dir_x, y, dir_y;             // before
    int16_t want_x, want_dir_x, want_y, want_dir_y;  // after one frame with steps 3 and 2
  };
  const Case cases[] = {
      {150, 0, 90, 0, 153, 0, 92, 0},    // in the middle: on in both directions
      {250, 0, 120, 0, 247, 1, 118, 1},  // at the far limits: turn and step back at once
      {70, 1, 70, 1, 70, 0, 70, 0},      // at the near limits: turn, move from the next frame on
      {300, 0, 200, 0, 297, 1, 198, 1},  // outside: back in by one step a frame
      {20, 1, 10, 1, 20, 0, 10, 0},
  };
  for (const Case& c : cases) {
    sprite = WaveSpriteState{};
    sprite.CentreX = c.x;
    sprite.DirX = c.dir_x;
    sprite.CentreY = c.y;
    sprite.DirY = c.dir_y;
    WaveSpriteFrame(demo(), sprite, 0, 40, 40, 3, 2, 7);
    EXPECT_EQ(sprite.CentreX, c.want_x) << c.x;
    EXPECT_EQ(sprite.DirX, c.want_dir_x) << c.x;
    EXPECT_EQ(sprite.CentreY, c.want_y) << c.y;
    EXPECT_EQ(sprite.DirY, c.want_dir_y) << c.y;
  }
}

TEST_F(JellyTest, WaveTablesAndTheirTurning) {
  BuildWaveTables(demo());
  // Set 0 at 0 (x) and 255 (y): sin(n * 2.4 degrees) * 20 + 101 for n = i + 1; set 2 around 105.
  EXPECT_EQ(WorkA()[1], 101 + 2);     // n = 2: sin(4.8) * 20 = 1.67
  EXPECT_EQ(WorkA()[255 + 1], 101 + 2);
  EXPECT_EQ(WorkA()[37], 121);        // n = 38: 91.2 degrees
  EXPECT_EQ(WorkA()[1020 + 74], 125);  // set 2, n = 75: 90 degrees
  uint8_t before[151];
  std::copy_n(WorkA(), 151, before);
  Unchained();
  WaveSpriteFrame(demo(), sprite, 0, 40, 40, 3, 2, 7);  // turns 7: eight positions
  for (int j = 1; j <= 150; ++j) {
    const int from = (j - 1 - 8 + 150) % 150 + 1;
    ASSERT_EQ(WorkA()[j], before[from]) << j;
  }
  // The factors of that frame come from the tables before they turned, scaled by amp / 40.
  EXPECT_EQ(WorkA()[kWaveXFactors + 37], 121);
  const uint8_t x45 = WorkA()[45], y45 = WorkA()[255 + 45];
  WaveSpriteFrame(demo(), sprite, 0, 20, 10, 3, 2, 7);
  EXPECT_EQ(WorkA()[kWaveXFactors + 45], x45 * 20 / 40);
  EXPECT_EQ(WorkA()[kWaveYFactors + 45], y45 * 10 / 40);
}

// From the white screen PicturePlasma leaves: the pause on white, the mosaic, the caption, the jelly, the
// sprite, and the end in mode 13h on black. An 80486 waits two more retraces after each of the 262 sprite
// frames.
TEST_F(JellyTest, WholePartFromTheWhiteScreen) {
  std::map<int16_t, int> sprite_frames;
  for (int16_t cpu : {4, 3}) {
    SCOPED_TRACE(cpu);
    demo().CpuType = cpu;
    WhiteScreen();
    std::vector<uint64_t> hashes;
    Frame caption, last13h;
    OnFrame([&](const Frame& f) {
      hashes.push_back(f.Hash());
      if (f.mode == pc::vga::DisplayMode::kUnchained) ++sprite_frames[cpu];
      if (f.mode == pc::vga::DisplayMode::kMode13h && sprite_frames[cpu] == 0) last13h = f;
      if (hashes.size() == 256 + 63 + 181 + 8) caption = f;
    });
    JellyAndWaves(demo());
    OnFrame(nullptr);
    // 256 frames of white while colour 0 ramps (no pixel shows it); frame 0 is the one the white was
    // drawn in.
    ASSERT_GT(hashes.size(), 300u);
    for (int k = 2; k < 256; ++k) ASSERT_EQ(hashes[k], hashes[1]) << k;
    // The caption strip: picture rows 180..198 of image 19 moved 75 pixels right, on black (colour 1).
    ASSERT_FALSE(caption.rgb.empty());
    auto grey = [&](uint16_t off) {
      const uint8_t v = static_cast<uint8_t>(WorkB()[off] / 4);
      return Display(Rgb{v, v, v});
    };
    for (uint16_t k = 0; k < 19 * 320; ++k) {
      const uint16_t at = static_cast<uint16_t>(180 * 320 + 75 + k);
      ASSERT_EQ(Pixel(caption, at % 320, at / 320), grey(static_cast<uint16_t>(180 * 320 + k))) << k;
    }
    for (int y = 0; y < 180; ++y) ASSERT_EQ(Pixel(caption, 40, y), 0u) << y;
    // The last jelly frame: the picture between columns 80 and 229 or so, nothing left of column 80.
    for (int y = 0; y < 170; ++y) ASSERT_EQ(Pixel(last13h, 79, y), 0u) << y;
    // Ends in mode 13h on black.
    for (uint16_t o = 0; o < kPictureBytes; o = static_cast<uint16_t>(o + 97)) ASSERT_EQ(Video(o), 0) << o;
  }
  EXPECT_NEAR(sprite_frames[4] - sprite_frames[3], 2 * 262, 2);
  EXPECT_GE(sprite_frames[3], 262);
}

}  // namespace
}  // namespace dawnsight::testing
