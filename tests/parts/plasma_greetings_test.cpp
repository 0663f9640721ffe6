#include "dawnsight/parts/plasma_greetings.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "dawnsight/parts/parts.h"
#include "pxo94nfo/info_data.h"
#include "part_test.h"

namespace dawnsight::testing {
namespace {

class GreetingsTest : public PartTest {
 protected:
  GreetingsTest() { vga().SetMode13h(); }
  // The glyph byte of column c, row r of glyph g in the font picture in WorkB.
  uint8_t GlyphByte(uint16_t g, int c, int r) {
    return WorkB()[(10 + 40 * (g / 15) + r) * 320 + 10 + 20 * (g % 15) + c];
  }
  // The font picture as the part prepares it: image 2, 31 added.
  void Font() {
    demo().gfx.pcx.LoadArchiveImage(1, 2, 0, 0, kWorkB, 0, 1);
    for (uint16_t o = 0; o < kPictureBytes; ++o) WorkB()[o] = static_cast<uint8_t>(WorkB()[o] + 31);
  }
};

TEST_F(GreetingsTest, GlyphIsClippedToTheWindow) {
  // A font whose bytes name their glyph column (1..20), so the screen shows which columns went where.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) WorkB()[y * 320 + x] = static_cast<uint8_t>(1 + (x - 10 + 200) % 20);
  }
  struct Case {
    int16_t x;
    int first_col, last_col;  // glyph columns drawn, -1 for none
    int screen_col;           // where the first one lands
  };
  const Case cases[] = {
      {0, -1, -1, 0},     {-5, -1, -1, 0},    {193, -1, -1, 0},  {1, 19, 19, 74},    {7, 13, 19, 74},
      {20, 0, 19, 74},    {21, 0, 17, 75},    {100, 0, 17, 154}, {172, 0, 17, 226},  {173, 0, 19, 227},
      {180, 0, 12, 234},  {192, 0, 0, 246},
  };
  for (const Case& c : cases) {
    for (int y = 80; y < 120; ++y) {
      for (int x = 0; x < 320; ++x) m().Poke(kVideoMem, static_cast<uint16_t>(y * 320 + x), 0xEE);
    }
    DrawScrollGlyph(demo(), 7, c.x);
    for (int y = 80; y < 120; ++y) {
      for (int x = 0; x < 320; ++x) {
        int want = 0xEE;
        const int col = c.first_col + (x - c.screen_col);
        if (c.first_col >= 0 && y >= 85 && y <= 115 && col >= c.first_col && col <= c.last_col) want = 1 + col;
        ASSERT_EQ(Video(static_cast<uint16_t>(y * 320 + x)), want) << "x = " << c.x << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(GreetingsTest, ScrollTextLayout) {
  const auto text = ScrollText();
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(std::is_sorted(text.begin(), text.end(),
                             [](const ScrollEntry& a, const ScrollEntry& b) { return a.position < b.position; }));
  auto at = [&](int cell) -> int {
    for (const ScrollEntry& e : text) {
      if (e.position == 20 * cell) return e.glyph;
    }
    return -1;
  };
  // The fixed cells.
  const int fixed[][2] = {{0, 37}, {1, 37}, {2, 37}, {3, -1}, {4, 'S' - 'A'}, {7, 'E' - 'A'}, {8, -1},
                          {9, 'G' - 'A'}, {14, 37}, {23, 'S' - 'A'}, {24, 39}, {25, -1}, {157, -1},
                          {158, 38}, {160, 38}, {161, -1}, {174, -1}, {175, 'E' - 'A'}, {176, 'N' - 'A'},
                          {177, 'D' - 'A'}, {178, -1}};
  for (const auto& f : fixed) EXPECT_EQ(at(f[0]), f[1]) << "cell " << f[0];
  // The greetings: nine entries of letters from cell 26 to cell 156, separated by empty, 37, empty.
  EXPECT_NE(at(26), -1);
  EXPECT_NE(at(156), -1);
  int separators = 0;
  for (int c = 26; c <= 156; ++c) {
    const int g = at(c);
    if (g == 37) {
      ++separators;
      EXPECT_EQ(at(c - 1), -1) << c;
      EXPECT_EQ(at(c + 1), -1) << c;
    } else {
      EXPECT_TRUE(g == -1 || (g >= 0 && g <= 25)) << c;
      if (g == -1) {
        EXPECT_TRUE(at(c - 1) != -1 && at(c + 1) != -1) << "two empty cells at " << c;
      }
    }
  }
  EXPECT_EQ(separators, 8);
}

TEST_F(GreetingsTest, RemapMovesTheFrozenPlasmaIntoTheOuterRamps) {
  const int cases[][2] = {{65, 63}, {127, 1}, {128, 1}, {129, 0}, {130, 255}, {192, 193},
                          {64, 64}, {193, 193}, {0, 0},   {100, 28}, {160, 225}, {255, 255}};
  for (size_t i = 0; i < std::size(cases); ++i) m().Poke(kVideoMem, static_cast<uint16_t>(i * 977), cases[i][0]);
  RemapFrozenPlasma(demo());
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(Video(static_cast<uint16_t>(i * 977)), cases[i][1]) << cases[i][0];
  }
}

// The scroller from the blanked window: at its end the word END stands at columns 134..191 through the
// 240-frame pause; then the blinds turn the screen black band row by band row, in 40 frames.
TEST_F(GreetingsTest, ScrollerEndsOnTheWordEndAndTheBlindsWipeToBlack) {
  Font();
  std::vector<uint8_t> font(WorkB(), WorkB() + kPictureBytes);
  for (uint16_t o = 0; o < kPictureBytes; ++o) m().Poke(kVideoMem, o, 200);
  for (uint16_t y = 74; y <= 126; ++y) {
    for (uint16_t x = 74; x <= 246; ++x) m().Poke(kVideoMem, static_cast<uint16_t>(y * 320 + x), 0);
  }
  const pc::Picos start = m().Now();
  // Stopped half way through the pause.
  ASSERT_FALSE(RunUntil(start + (3621 + 120) * pc::kPicosPerSecond / 70, [&] { GreetingsScroller(demo()); }));
  std::copy(font.begin(), font.end(), WorkB());
  for (int y = 85; y <= 115; ++y) {
    for (int x = 74; x <= 246; ++x) {
      int want = 65;  // the font's background, black in the ramp palette
      if (x >= 134 && x <= 151) want = GlyphByte('E' - 'A', x - 134, y - 85);
      if (x >= 154 && x <= 171) want = GlyphByte('N' - 'A', x - 154, y - 85);
      if (x >= 174 && x <= 191) want = GlyphByte('D' - 'A', x - 174, y - 85);
      if ((x >= 152 && x <= 153) || (x >= 172 && x <= 173)) want = 65;
      ASSERT_EQ(Video(static_cast<uint16_t>(y * 320 + x)), want) << x << "," << y;
    }
  }
  int ink = 0;
  for (int x = 134; x <= 191; ++x) ink += Video(static_cast<uint16_t>(100 * 320 + x)) != 65;
  EXPECT_GT(ink, 6);
  // The frame around the window is untouched.
  EXPECT_EQ(Video(50 * 320 + 50), 200);

  // The blinds, from WorkB zeroed.
  std::fill_n(WorkB(), kPictureBytes, 0);
  for (int c = 0; c <= 255; ++c) palette().SetDacColor(static_cast<uint8_t>(c), 63, 63, 63);
  palette().SetDacColor(0, 0, 0, 0);
  std::vector<Frame> blinds;
  OnFrame([&](const Frame& f) { blinds.push_back(f); });
  BlindsWipe(demo());
  OnFrame(nullptr);
  ASSERT_EQ(blinds.size(), 40u);
  for (int s = 0; s <= 9; ++s) {
    const Frame& f = blinds[static_cast<size_t>(4 * s + 3)];
    for (int y = 0; y < 200; ++y) {
      ASSERT_EQ(Pixel(f, 10, y) == 0, y % 10 <= s) << s << ": row " << y;
    }
  }
  for (uint16_t o = 0; o < kPictureBytes; ++o) ASSERT_EQ(Video(o), 0) << o;
}

// From the flat blue EmbossGallery leaves: blue, the plasma, the scroller, the blinds, all four pages
// cleared at the end.
TEST_F(GreetingsTest, WholePartFromTheFlatBlue) {
  for (uint16_t o = 0; o < 198 * 320; ++o) m().Poke(kVideoMem, o, 7);
  palette().SetDacColor(7, 0, 7, 49);
  std::vector<uint64_t> hashes;
  Frame blue;
  OnFrame([&](const Frame& f) {
    hashes.push_back(f.Hash());
    if (hashes.size() == 140) blue = f;
  });
  PlasmaGreetings(demo());
  OnFrame(nullptr);
  // 150 frames of the blue fade, then the plasma (unpaced), 3621 scroller frames, the pause, the blinds.
  EXPECT_GT(hashes.size(), 150u + 3621 + 240 + 40 + 6);
  EXPECT_LT(hashes.size(), 150u + 3621 + 240 + 40 + 6 + 400);
  // Near the end of the fade the background (colour 0, rows 198 and 199) is nearly the blue of the picture.
  EXPECT_EQ(Pixel(blue, 5, 199), Display(Rgb{0, 46 / 7, 46}));
  EXPECT_EQ(Pixel(blue, 5, 100), Display(Rgb{0, 7, 49}));
  for (uint16_t o = 0; o < 65535; o = static_cast<uint16_t>(o + 1)) ASSERT_EQ(Video(o), 0) << o;
  EXPECT_EQ(hashes.back(), hashes[hashes.size() - 2]);
}

}  // namespace
}  // namespace dawnsight::testing

namespace dawnsight::testing {
namespace {

struct Greeting {
  const char* name;
  const char* line;
};
constexpr Greeting kGreetings[] = {
#include "content/greetings.inc"
};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The scroller and the viewer's chapter F6 greet one list, in one order: the scroller's entries between
// its separators spell the names in capitals, and F6's table has a row per name with its line.
TEST(GreetingsListTest, TheScrollerAndChapterF6GreetTheSameGroups) {
  std::vector<std::string> scrolled(1);
  int last_cell = 0;
  for (const ScrollEntry& e : ScrollText()) {
    const int cell = e.position / 20;
    if (cell < 26 || cell > 156) continue;
    std::string& entry = scrolled.back();
    if (e.glyph == 37) {
      scrolled.emplace_back();
    } else {
      if (!entry.empty() && cell > last_cell + 1) entry += ' ';
      entry += static_cast<char>('A' + e.glyph);
    }
    last_cell = cell;
  }
  ASSERT_EQ(scrolled.size(), std::size(kGreetings));
  for (size_t i = 0; i < scrolled.size(); ++i) EXPECT_EQ(scrolled[i], Upper(kGreetings[i].name)) << i;

  const pxo94nfo::ChapterEntry& f6 = pxo94nfo::ChapterTable[5];
  std::vector<std::string> rows;
  for (int k = 0; k < f6.lines; ++k) {
    rows.emplace_back(reinterpret_cast<const char*>(pxo94nfo::InfoData.data() + f6.offset + 80 * k), 80);
  }
  int previous = -1;
  for (const Greeting& g : kGreetings) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const std::string& r) {
      return r.find(std::string(" ") + g.name + " ") != std::string::npos;
    });
    ASSERT_NE(row, rows.end()) << g.name << " is not greeted in F6";
    EXPECT_NE(row->find(g.line), std::string::npos) << *row;
    const int k = static_cast<int>(row - rows.begin());
    EXPECT_EQ(k, previous < 0 ? k : previous + 1) << g.name << ": F6's rows follow the list's order";
    previous = k;
  }
}

}  // namespace
}  // namespace dawnsight::testing
