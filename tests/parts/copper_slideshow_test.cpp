#include "dawnsight/parts/copper_slideshow.h"

#include "dawnsight/parts/parts.h"
#include "part_test.h"
#include "platform/vga/ports.h"

namespace dawnsight::testing {
namespace {

class CopperTest : public PartTest {
 protected:
  // Unchained with page p in colour c for p = 0..3.
  void Pages(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3) {
    vga().SetUnchained();
    const uint8_t c[4] = {c0, c1, c2, c3};
    for (uint16_t p = 0; p < 4; ++p) vga().ClearPage(p, c[p]);
  }
  uint16_t StartAddress() {
    m().Out(pc::vga::kCrtcIndex, pc::vga::kCrtcStartAddressHigh);
    const uint8_t hi = m().In(pc::vga::kCrtcData);
    m().Out(pc::vga::kCrtcIndex, pc::vga::kCrtcStartAddressLow);
    return static_cast<uint16_t>(hi << 8 | m().In(pc::vga::kCrtcData));
  }
  // BarTable entry k (0 outside the table).
  int BarEntry(int k) { return k >= 0 && k < kBarTableBytes ? WorkB()[kBarTable + k] : 0; }
  // Lines 1..399 of a frame show the bar frame of offsets r, g, b: line y the write of the blanking that
  // ends line y - 1 (the last, of line 389, stays to the end of the frame).
  void ExpectBars(const std::array<std::vector<int>, 3>& bars, int16_t r, int16_t g, int16_t b, const std::string& what) {
    const int16_t offsets[3] = {r, g, b};
    for (int k = 0; k < 3; ++k) {
      for (int y = 1; y < 400; ++y) {
        ASSERT_EQ(bars[static_cast<size_t>(k)][static_cast<size_t>(y)], BarEntry(std::min(y - 1, 389) + offsets[k]))
            << what << ": component " << k << ", line " << y;
      }
    }
  }
  // The red, green and blue of colour 211 on each scan line, in 6-bit values.
  static std::array<std::vector<int>, 3> Bars(const Frame& f) {
    std::array<std::vector<int>, 3> bars;
    for (int y = 0; y < 400; ++y) {
      const uint32_t p = Line(f, y);
      for (int k = 0; k < 3; ++k) bars[static_cast<size_t>(k)].push_back(static_cast<int>((p >> (16 - 8 * k)) & 0xFF) >> 2);
    }
    return bars;
  }
};

TEST_F(CopperTest, BarTable) {
  BuildBarTable(demo());
  const uint8_t* t = WorkB() + kBarTable;
  const int want[][2] = {{0, 0}, {325, 0}, {326, 0}, {327, 2}, {357, 62}, {358, 63}, {359, 61}, {389, 1}, {390, 0},
                         {789, 0}};
  for (const auto& w : want) EXPECT_EQ(t[w[0]], w[1]) << w[0];
  int sum = 0;
  for (int i = 0; i < kBarTableBytes; ++i) sum += t[i];
  EXPECT_EQ(sum, 2 * (31 * 32 / 2) + 32 * 32);  // 0+2+..+62 and 63+61+..+1
}

// Each of the 390 blanking intervals after the retrace recolours 211: the one for line l comes at the end
// of displayed line l (the display stays disabled through the vertical blanking, so the first wait returns
// on line 0), and the picture shows it from line l + 1 on. The profile of an offset t is thus written on
// lines 326 - t .. 389 - t and seen one line lower; line 0 keeps the colour of the last write before.
TEST_F(CopperTest, BarFrameGivesEveryLineItsOwnColour) {
  vga().SetMode13h();
  for (uint16_t o = 0; o < kPictureBytes; ++o) m().Poke(kVideoMem, o, kBarColour);
  BuildBarTable(demo());
  std::vector<Frame> frames;
  OnFrame([&](const Frame& f) { frames.push_back(f); });
  const int16_t offsets[] = {100, 110, 250};
  for (int16_t t : offsets) {
    vga().WaitVRetrace();
    BarFrame(demo(), t, 400, static_cast<int16_t>(t - 40));
  }
  vga().WaitVRetrace();
  OnFrame(nullptr);
  ASSERT_EQ(frames.size(), 4u);
  for (int k = 0; k < 3; ++k) {
    const Frame& f = frames[static_cast<size_t>(k + 1)];
    // A whole row shows one colour.
    for (int x = 0; x < 640; ++x) ASSERT_EQ(f.rgb[static_cast<size_t>(200 * 640 + x)], Line(f, 200));
    ExpectBars(Bars(f), offsets[k], 400, static_cast<int16_t>(offsets[k] - 40), std::to_string(k));
    if (k > 0) {
      const int last = BarEntry(389 + offsets[k - 1]);
      EXPECT_EQ(Bars(f)[0][0], last) << "line 0 keeps the previous frame's last colour";
    }
  }
  // t = 100: the red profile 2, 4, .., 62, 63, .., 1 (entries 327..389) written on lines 227..289.
  const auto red = Bars(frames[1])[0];
  EXPECT_EQ(red[227], 0);
  EXPECT_EQ(red[228], 2);
  EXPECT_EQ(red[259], 63);
  EXPECT_EQ(red[290], 1);
  EXPECT_EQ(red[291], 0);
}

// The swing's start address follows r rounded to the 6-byte real: at i = 150 of SwingToPage1 r is 92
// (91.99999999999999 in double arithmetic), so page 1 shows moved by 92 rows.
TEST_F(CopperTest, SwingsShowThePagesTheirStartAddressesName) {
  Pages(10, 11, 12, 13);
  for (int c = 10; c <= 13; ++c) palette().SetDacColor(static_cast<uint8_t>(c), static_cast<uint8_t>(4 * c), 0, 0);
  std::vector<Frame> frames;
  OnFrame([&](const Frame& f) { frames.push_back(f); });
  SwingToPage1(demo());
  EXPECT_EQ(StartAddress(), 16000);
  vga().WaitVRetrace();
  OnFrame(nullptr);
  ASSERT_EQ(frames.size(), 452u);
  auto rows_of = [&](const Frame& f, uint32_t colour) {
    int n = 0;
    for (int y = 0; y < 200; ++y) n += Pixel(f, 0, y) == colour;
    return n;
  };
  const uint32_t page1 = Display(Rgb{44, 0, 0}), page2 = Display(Rgb{48, 0, 0}), page0 = Display(Rgb{40, 0, 0});
  EXPECT_EQ(rows_of(frames[1], page2), 200);                // i = 90: v = 200, page 2
  EXPECT_EQ(rows_of(frames[1 + 60], page1), 200 - 92);      // i = 150: v = 92
  EXPECT_EQ(Pixel(frames[1 + 60], 0, 107), page1);
  EXPECT_EQ(Pixel(frames[1 + 60], 0, 108), page2);
  EXPECT_EQ(rows_of(frames[1 + 180], page0), 152);          // i = 270: v = -152, from row 48 of page 0
  EXPECT_EQ(rows_of(frames[451], page1), 200);              // i = 540: page 1
  EXPECT_EQ(SwingRows(91.99999999999999), 92);
  EXPECT_EQ(SwingRows(-84.00000000000001), -84);
  EXPECT_EQ(SwingRows(2.1553783664993418e-14), 0);
  EXPECT_EQ(SwingRows(-151.5), -151);

  SwingToPage0(demo());
  EXPECT_EQ(StartAddress(), 0);
}

// CopperBarsA on a page in colour 211: for the first 100 frames nothing moves; from c = 680 on there is no red.
// The bars lie on the lines their offsets give.
TEST_F(CopperTest, CopperBarsAHoldsThenMovesThenDropsTheRedBar) {
  Pages(kBarColour, kBarColour, kBarColour, kBarColour);
  BuildBarTable(demo());
  std::vector<std::array<std::vector<int>, 3>> bars;
  OnFrame([&](const Frame& f) { bars.push_back(Bars(f)); });
  CopperBarsA(demo());
  OnFrame(nullptr);
  ASSERT_GE(bars.size(), 620u);
  // bars[k] is the frame of counter c = 1100 - k + 1.
  auto frame = [&](int c) -> const std::array<std::vector<int>, 3>& { return bars[static_cast<size_t>(1100 - c + 1)]; };
  // Line 0 of the first frame shows colour 211 as it was before the part; every other line is the bars'.
  for (int c = 1099; c > 1000; --c) ASSERT_EQ(frame(c), frame(1099)) << c;
  ExpectBars(frame(1100), 160, 160, 160, "c = 1100");
  ExpectBars(frame(1000), 160, 159, 161, "c = 1000");
  // All three components start on the same lines: a white bar.
  EXPECT_EQ(frame(1099)[0], frame(1099)[1]);
  EXPECT_EQ(frame(1099)[0], frame(1099)[2]);
  EXPECT_NE(frame(1000)[1], frame(1100)[1]);
  auto any = [](const std::vector<int>& v) { return std::any_of(v.begin(), v.end(), [](int x) { return x != 0; }); };
  EXPECT_TRUE(any(frame(681)[0]));
  for (int c = 680; c >= 481; --c) ASSERT_FALSE(any(frame(c)[0])) << c;
  EXPECT_EQ(ReadDac(kBarColour), (Rgb{0, 0, 0}));
  EXPECT_EQ(m().In(0x21), 0x00);
}

// CopperBarsB: no red until c = 1090, then red at offset 160; green starts at 321 going down, blue at 1 going up.
TEST_F(CopperTest, CopperBarsBLiesOnTheLinesItsOffsetsGive) {
  Pages(kBarColour, kBarColour, kBarColour, kBarColour);
  BuildBarTable(demo());
  std::vector<std::array<std::vector<int>, 3>> bars;
  OnFrame([&](const Frame& f) { bars.push_back(Bars(f)); });
  CopperBarsB(demo());
  OnFrame(nullptr);
  ASSERT_GE(bars.size(), 670u);
  auto frame = [&](int c) -> const std::array<std::vector<int>, 3>& { return bars[static_cast<size_t>(1250 - c + 1)]; };
  ExpectBars(frame(1250), 400, 321, 1, "c = 1250");
  ExpectBars(frame(1249), 400, 320, 2, "c = 1249");
  ExpectBars(frame(1090), 160, 161, 161, "c = 1090");
  // Blue's profile at offset 1 is written on lines 325..388: 2 (entry 327) in the blanking of line 326,
  // seen from line 327.
  EXPECT_EQ(frame(1250)[2][326], 0);
  EXPECT_EQ(frame(1250)[2][327], 2);
  EXPECT_EQ(ReadDac(kBarColour), (Rgb{0, 0, 0}));
}

// From the black linear screen the start-up leaves: the slideshow ends on the blank page 0, colour 211
// black, the interrupt mask open.
TEST_F(CopperTest, WholePartEndsOnABlankPage) {
  vga().SetMode13h();
  int frames = 0;
  int white = 0;
  Frame last;
  OnFrame([&](const Frame& f) {
    ++frames;
    bool all_white = true;
    for (int y = 0; y < 200 && all_white; y += 7) all_white = Pixel(f, 100, y) == 0xFFFFFF;
    white += all_white;
    last = f;
  });
  CopperSlideshow(demo());
  vga().WaitVRetrace();
  OnFrame(nullptr);
  // Swings 451 + 451, flash 5 + 1, 60, bars 620 + 670, the fade 128, and the loads.
  EXPECT_GT(frames, 451 + 451 + 6 + 60 + 620 + 670 + 128);
  EXPECT_LT(frames, 451 + 451 + 6 + 60 + 620 + 670 + 128 + 150);
  EXPECT_GE(white, 5);  // the flash in colour 255 and the top of the fade
  EXPECT_EQ(StartAddress(), 0);
  EXPECT_EQ(last.mode, pc::vga::DisplayMode::kUnchained);
  for (int y = 0; y < 200; ++y) ASSERT_EQ(Pixel(last, 160, y), 0u) << y;
  EXPECT_EQ(ReadDac(kBarColour), (Rgb{0, 0, 0}));
  EXPECT_EQ(m().In(0x21), 0x00);
}

}  // namespace
}  // namespace dawnsight::testing
