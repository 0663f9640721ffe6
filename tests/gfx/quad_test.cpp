#include "gfx_fixture.h"

namespace dawnsight::testing {
namespace {

class QuadTest : public GfxTest {
 protected:
  QuadTest() : quad_(m()) { std::fill_n(WorkA(), 65536, 0xEE); }
  uint16_t Table(uint16_t base, int k) { return static_cast<uint16_t>(WorkB()[base + 2 * k] | WorkB()[base + 2 * k + 1] << 8); }
  uint8_t A(int x, int y) { return WorkA()[y * 320 + x]; }
  bool WorkAUntouched() { return std::all_of(WorkA(), WorkA() + 65536, [](uint8_t b) { return b == 0xEE; }); }
  QuadRasteriser quad_;
};

TEST_F(QuadTest, RectangleFillsColumnsX0ToX1Minus2TopToBottom) {
  quad_.GouraudQuad(50, 20, 10, 150, 20, 10, 150, 80, 10, 50, 80, 10);
  for (int x = 49; x <= 150; ++x) {
    for (int y = 19; y <= 81; ++y) {
      const bool inside = x >= 50 && x <= 148 && y >= 20 && y <= 80;
      ASSERT_EQ(A(x, y), inside ? 10 : 0xEE) << x << "," << y;
    }
  }
}

TEST_F(QuadTest, ColumnShadeMovesHalfWayToTheBottomShade) {
  quad_.GouraudQuad(50, 20, 0, 150, 20, 0, 150, 80, 40, 50, 80, 40);
  EXPECT_EQ(A(100, 20), 0);
  // 7-bit step over 60 rows into an 8-bit accumulator: (40*128/60)*60 / 256 = 19.
  EXPECT_EQ(A(100, 80), 19);
  EXPECT_EQ(A(100, 50), (40 * 128 / 60) * 30 / 256);
}

TEST_F(QuadTest, SharedLeftXStartsAtCorner1) {
  quad_.GouraudQuad(101, 16, 5, 220, 16, 5, 220, 184, 5, 101, 150, 5);
  // The top chain is the top edge alone: 119 entries at row 16.
  EXPECT_EQ(Table(kTopY, 0), 2016);
  EXPECT_EQ(Table(kTopY, 118), 2016);
  EXPECT_EQ(Table(kTopRowOffset, 118), 16 * 320);
  // The bottom chain starts with the one entry of the left edge (at its end, row 150).
  EXPECT_EQ(Table(kBottomY, 0), 2150);
  EXPECT_EQ(Table(kBottomY, 1), 2150);  // then the bottom edge from corner 4 on
  EXPECT_GT(Table(kBottomY, 119), 2180);
  EXPECT_EQ(A(101, 16), 5);
  EXPECT_EQ(A(101, 150), 5);
  EXPECT_EQ(A(101, 151), 0xEE);
}

TEST_F(QuadTest, Clipping) {
  struct Case {
    const char* name;
    int16_t x0, x1;
    int first, last;  // columns drawn, or first > last for none
  };
  const Case cases[] = {
      {"left of the screen", -100, -5, 1, 0},
      {"right of the screen", 321, 400, 1, 0},
      {"across the left edge", -20, 50, 0, 48},
      {"across the right edge", 300, 400, 300, 318},
  };
  for (const Case& c : cases) {
    std::fill_n(WorkA(), 65536, 0xEE);
    quad_.GouraudQuad(c.x0, 40, 7, c.x1, 40, 7, c.x1, 60, 7, c.x0, 60, 7);
    if (c.first > c.last) {
      EXPECT_TRUE(WorkAUntouched()) << c.name;
      continue;
    }
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(A(x, 50), x >= c.first && x <= c.last ? 7 : 0xEE) << c.name << " column " << x;
    }
  }
}

TEST_F(QuadTest, BelowTheScreenLandsOnRow200) {
  quad_.GouraudQuad(10, 150, 3, 30, 150, 3, 30, 260, 3, 10, 260, 3);
  EXPECT_EQ(A(15, 199), 3);
  EXPECT_EQ(WorkA()[64000 + 15], 3);  // row 200, outside the visible picture
  EXPECT_EQ(WorkA()[64320 + 15], 0xEE);
}

TEST_F(QuadTest, CounterClockwiseDrawsNothing) {
  quad_.GouraudQuad(50, 20, 10, 50, 80, 10, 150, 80, 10, 150, 20, 10);
  EXPECT_TRUE(WorkAUntouched());
}

TEST_F(QuadTest, ToScreenRectangleAndShadeDrift) {
  gfx().vga.SetMode13h();
  quad_.GouraudQuadToScreen(40, 30, 20, 72, 30, 20, 72, 90, 20, 40, 90, 20);
  // Columns x0..x1-1, each from its top entry to one above its bottom entry. Equal values drift down by
  // one over an edge (y 30 -> 29, y 90 -> 89, shade 20 -> 19); the left edge's single entry carries the
  // extra unit of the 6-bit rule (30 + 61 = 91) and so column x0 runs down to row 90.
  for (int x = 39; x <= 72; ++x) {
    for (int y = 28; y <= 92; ++y) {
      const bool inside = x >= 40 && x <= 71 && y >= 29 && y <= (x == 40 ? 90 : 88);
      ASSERT_EQ(Video(static_cast<uint16_t>(y * 320 + x)), inside ? 19 : 0) << x << "," << y;
    }
  }
}

TEST_F(QuadTest, ToScreenShadesRunTheFullWay) {
  gfx().vga.SetMode13h();
  quad_.GouraudQuadToScreen(100, 10, 0, 200, 10, 0, 200, 110, 50, 100, 110, 50);
  const uint8_t top = Video(10 * 320 + 150), bottom = Video(109 * 320 + 150);
  EXPECT_LE(top, 1);
  EXPECT_GE(bottom, 46);
}

}  // namespace
}  // namespace dawnsight::testing
