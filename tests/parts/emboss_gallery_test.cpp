#include "dawnsight/parts/emboss_gallery.h"

#include "dawnsight/parts/parts.h"
#include "part_test.h"

namespace dawnsight::testing {
namespace {

class EmbossTest : public PartTest {
 protected:
  // A DAC in which every index has its own display colour, so a frame tells which index each pixel has.
  void DistinctPalette() {
    for (int c = 0; c <= 255; ++c) palette().SetDacColor(static_cast<uint8_t>(c), c & 63, c >> 6, 5);
  }
  static int Index(const Frame& f, int x, int y) {
    const uint32_t p = Pixel(f, x, y);
    return static_cast<int>(((p >> 16) >> 2) | (((p >> 8) & 0xFF) >> 2) << 6);
  }
  // A picture prepared for relief in WorkB from P (the picture as loaded, rows 0..99).
  void Prepare(uint8_t (*P)(int x, int y)) {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) WorkB()[y * 320 + x] = P(x, y);
    }
    InvertRectBelow(demo(), 0, 0, 0, 100, 320, 100, kWorkB);
    demo().gfx.blits.QuarterAddSegment(kWorkB, 0);
  }
  // A relief (second region one right, 101 down) or a flat area (100 down) at (10, 10), 100 x 50.
  void Average(bool relief) {
    demo().gfx.blits.AverageToScreen(20, 5, relief ? 21 : 20, relief ? 106 : 105, 10 * 320 + 10, 50, 50, kWorkB);
  }
};

TEST_F(EmbossTest, PreparedPictureHoldsTAndItsInverse) {
  Prepare([](int x, int y) { return static_cast<uint8_t>((x * 7 + y * 3) & 0xFF); });
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 320; ++x) {
      const uint8_t t = static_cast<uint8_t>(((x * 7 + y * 3) & 0xFF) >> 4);
      ASSERT_EQ(WorkB()[y * 320 + x], t) << x << "," << y;
      ASSERT_EQ(WorkB()[(y + 100) * 320 + x], 15 - t) << x << "," << y;
    }
  }
}

TEST_F(EmbossTest, FlatAreasAreColour7AndReliefsShowTheSlope) {
  vga().SetMode13h();
  struct Case {
    const char* what;
    uint8_t (*picture)(int, int);
    bool relief;
    int low, high;  // the range of the area's colours
  };
  const Case cases[] = {
      {"flattened picture", [](int x, int y) { return static_cast<uint8_t>(x * 13 + y * 29); }, false, 7, 7},
      {"relief of a flat picture", [](int, int) { return uint8_t{200}; }, true, 7, 7},
      // T falls towards the lower right: brighter than 7; rises: darker.
      {"darkening to the lower right", [](int x, int y) { return static_cast<uint8_t>(255 - (x + y)); }, true, 7, 8},
      {"brightening to the lower right", [](int x, int y) { return static_cast<uint8_t>(x + y); }, true, 6, 7},
  };
  for (const Case& c : cases) {
    Prepare(c.picture);
    Average(c.relief);
    int low = 255, high = 0;
    for (int y = 10; y < 60; ++y) {
      for (int x = 10; x < 110; ++x) {
        low = std::min<int>(low, Video(static_cast<uint16_t>(y * 320 + x)));
        high = std::max<int>(high, Video(static_cast<uint16_t>(y * 320 + x)));
      }
    }
    EXPECT_EQ(low, c.low) << c.what;
    EXPECT_EQ(high, c.high) << c.what;
  }
}

TEST_F(EmbossTest, BlockGrowRevealGrowsEverySquareOneStepPerFiveRetraces) {
  vga().SetMode13h();
  DistinctPalette();
  for (uint32_t o = 0; o < 65536; ++o) WorkB()[o] = static_cast<uint8_t>(1 + o % 199);
  std::vector<Frame> frames;
  OnFrame([&](const Frame& f) { frames.push_back(f); });
  BlockGrowReveal(demo());
  OnFrame(nullptr);
  // 55 retraces; frame 0 is the one in which step 0 was drawn.
  ASSERT_EQ(frames.size(), 55u);
  for (int k = 0; k <= 10; ++k) {
    const Frame& f = frames[static_cast<size_t>(5 * k + 4)];
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const bool shown = x % 10 <= k && y % 10 <= k;
        ASSERT_EQ(Index(f, x, y), shown ? WorkB()[y * 320 + x] : 0) << k << ": " << x << "," << y;
      }
    }
  }
  // The last step wrote just below the picture too (the bottom blocks' row 10).
  EXPECT_EQ(Video(64000), WorkB()[64000]);
}

TEST_F(EmbossTest, CopyRectAndInvertRectBelow) {
  for (uint32_t o = 0; o < 65536; ++o) WorkB()[o] = static_cast<uint8_t>(o % 253);
  std::fill_n(WorkA(), 65536, 0xAA);
  CopyRect(demo(), 3, 100, 5, 2, 7, 4, kWorkB, kWorkA);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool in = x >= 5 && x < 12 && y >= 2 && y < 6;
      ASSERT_EQ(WorkA()[y * 320 + x], in ? WorkB()[(y + 98) * 320 + x - 2] : 0xAA) << x << "," << y;
    }
  }
  InvertRectBelow(demo(), 0, 0, 0, 100, 320, 100, kWorkB);
  for (int o = 0; o < 32000; o += 37) {
    ASSERT_EQ(WorkB()[32000 + o], 63 - static_cast<uint8_t>((o % 253) / 4)) << o;
  }
  EXPECT_EQ(WorkB()[64000], (64000 % 253) / 4);  // the rest of the segment quartered
}

// From the black mode 13h screen JellyAndWaves leaves: the warp, the reveals, the reliefs, and the end in
// flat blue.
TEST_F(EmbossTest, WholePartEndsInFlatBlue) {
  vga().SetMode13h();
  int frames = 0;
  Frame last;
  OnFrame([&](const Frame& f) {
    ++frames;
    last = f;
  });
  EmbossGallery(demo());
  vga().WaitVRetrace();
  OnFrame(nullptr);
  // The paced part alone is 1,915 retraces; the warp and the zoom are unpaced.
  EXPECT_GT(frames, 1915);
  EXPECT_LT(frames, 1915 + 300);
  EXPECT_EQ(ReadDac(7), (Rgb{0, 7, 49}));
  for (uint16_t o = 0; o < 198 * 320; ++o) ASSERT_EQ(Video(o), 7) << o;
  for (int y = 0; y < 198; ++y) {
    for (int x = 0; x < 320; ++x) ASSERT_EQ(Pixel(last, x, y), Display(Rgb{0, 7, 49})) << x << "," << y;
  }
  // Both work segments hold the prepared halves of image 15: T above, 15 - T below.
  for (uint16_t o = 0; o < 32000; o = static_cast<uint16_t>(o + 101)) {
    ASSERT_EQ(WorkB()[o] + WorkB()[o + 32000], 15) << o;
    ASSERT_EQ(WorkA()[o] + WorkA()[o + 32000], 15) << o;
  }
}

}  // namespace
}  // namespace dawnsight::testing
