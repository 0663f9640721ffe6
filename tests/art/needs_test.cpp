// What each part needs of its picture, checked on the picture as the program's loader decodes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>

#include "art_files.h"

namespace art_test {
namespace {

using artcheck::Decoded;

Decoded Sighting(uint16_t n) { return ImageRef{&dawnsight::kSightingArchive, n}.Decode(); }
Decoded Part1(uint16_t n) { return ImageRef{&dawnsight::kPart1Archive, n}.Decode(); }

struct Rect {
  int x, y, w, h;
};

template <class F>
int Count(const Decoded& d, Rect r, F f) {
  int n = 0;
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) n += f(d.At(x, y)) ? 1 : 0;
  return n;
}

TEST(ArtNeeds, TitleLogoDrawsInItsAreaOnBackground34WithColoursBelow100) {
  const Decoded d = Sighting(1);
  EXPECT_EQ(Count(d, {0, 0, 320, 200}, [](uint8_t v) { return v >= 100; }), 0);
  int outside = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      if ((y > 159 || x < 36 || x > 291) && d.At(x, y) != 34) ++outside;
  EXPECT_EQ(outside, 0);
  // Enough of it burns: pixel pairs (36 + 2k, 37 + 2k) with a drawing pixel.
  int pairs = 0;
  for (int y = 0; y < 160; ++y)
    for (int k = 0; k < 128; ++k) pairs += (d.At(36 + 2 * k, y) != 34 || d.At(37 + 2 * k, y) != 34) ? 1 : 0;
  EXPECT_GT(pairs, 128 * 160 / 5);
}

TEST(ArtNeeds, FontGlyphsLieInTheirCellsInBodyColours) {
  const Decoded d = Sighting(2);
  EXPECT_EQ(Count(d, {0, 0, 320, 200}, [](uint8_t v) { return v != 34 && (v < 35 || v > 53); }), 0);
  std::vector<uint8_t> in_cell(64000, 0);
  for (int g = 0; g < 45; ++g) {
    const Rect cell{10 + 20 * (g % 15), 10 + 40 * (g / 15), 20, 31};
    for (int y = cell.y; y < cell.y + cell.h; ++y)
      for (int x = cell.x; x < cell.x + cell.w; ++x) in_cell[static_cast<size_t>(y) * 320 + x] = 1;
    const int body = Count(d, {cell.x, cell.y, 18, 31}, [](uint8_t v) { return v != 34; });
    if (g < 40) {
      EXPECT_GT(body, 12) << "glyph " << g << " is empty";
    }
    // The scroller shows glyph columns 0..17 of most positions: columns 18 and 19 stay background.
    EXPECT_EQ(Count(d, {cell.x + 18, cell.y, 2, 31}, [](uint8_t v) { return v != 34; }), 0) << "glyph " << g;
  }
  int stray = 0;
  for (size_t i = 0; i < in_cell.size(); ++i) stray += (!in_cell[i] && d.buffer[i] != 34) ? 1 : 0;
  EXPECT_EQ(stray, 0);
}

TEST(ArtNeeds, WaveSpriteStandsOnColour0InItsAreaWithColoursFrom17) {
  const Decoded d = Sighting(8);
  const Rect sprite{77, 72, 120, 120};
  EXPECT_EQ(Count(d, sprite, [](uint8_t v) { return v != 0 && v < 17; }), 0);
  EXPECT_GT(Count(d, sprite, [](uint8_t v) { return v >= 17; }), 120 * 120 / 5);
  // Nothing of the sprite touches the area's edges (it would be cut off there).
  for (Rect edge : {Rect{77, 72, 120, 1}, Rect{77, 191, 120, 1}, Rect{77, 72, 1, 120}, Rect{196, 72, 1, 120}})
    EXPECT_EQ(Count(d, edge, [](uint8_t v) { return v != 0; }), 0);
}

// Grey pictures read as value / 4: their regions span dark and bright.
TEST(ArtNeeds, GreyPicturesSpanDarkAndBrightInTheirRegions) {
  struct Case {
    uint16_t image;
    Rect region;
  };
  const Case cases[] = {
      {5, {44, 6, 38, 142}},   {5, {164, 11, 40, 170}}, {5, {204, 11, 40, 170}}, {6, {100, 15, 120, 170}},
      {7, {15, 0, 120, 170}},  {7, {171, 0, 120, 170}}, {19, {0, 0, 150, 170}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("image " + std::to_string(c.image) + " at " + std::to_string(c.region.x));
    const Decoded d = Sighting(c.image);
    int lo = 255, hi = 0;
    for (int y = c.region.y; y < c.region.y + c.region.h; ++y)
      for (int x = c.region.x; x < c.region.x + c.region.w; ++x) {
        lo = std::min<int>(lo, d.At(x, y) / 4);
        hi = std::max<int>(hi, d.At(x, y) / 4);
      }
    EXPECT_GE(hi - lo, 40);
  }
}

TEST(ArtNeeds, JellyCaptionStaysInTheColumnsThatDoNotWrap) {
  const Decoded d = Sighting(19);
  EXPECT_GT(Count(d, {0, 180, 245, 19}, [](uint8_t v) { return v / 4 > 40; }), 200);
  // Columns 245..319 of the strip continue on the next screen row's left edge: they stay black.
  EXPECT_EQ(Count(d, {245, 180, 75, 19}, [](uint8_t v) { return v / 4 > 0; }), 0);
}

// The reliefs use value / 16 as height, and the gallery shows about 7 plus half the fall of the height
// towards the lower right: each shown rectangle has depth, soft shadows (rises of 2 to 4, shown darker
// than the flat ground) over areas, not only in lines, and lit edges (falls of 6 or more).
TEST(ArtNeeds, ReliefPicturesShowShadowedSlopesAndLitEdges) {
  struct Case {
    uint16_t image;
    Rect shown;  // in picture rows; the lower pictures at rows 100..199
  };
  const Case cases[] = {
      {11, {40, 0, 228, 99}},  {12, {70, 10, 150, 79}}, {12, {70, 110, 170, 79}}, {13, {70, 10, 150, 79}},
      {13, {35, 110, 230, 79}}, {14, {35, 110, 230, 79}}, {15, {0, 0, 319, 99}}, {15, {0, 100, 319, 99}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("image " + std::to_string(c.image) + " row " + std::to_string(c.shown.y));
    const Decoded d = Sighting(c.image);
    int shadow = 0, lit = 0;
    for (int y = c.shown.y; y < c.shown.y + c.shown.h - 1; ++y) {
      for (int x = c.shown.x; x < c.shown.x + c.shown.w - 1; ++x) {
        const int fall = (d.At(x, y) >> 4) - (d.At(x + 1, y + 1) >> 4);
        shadow += fall <= -2 && fall >= -4 ? 1 : 0;
        lit += fall >= 6 ? 1 : 0;
      }
    }
    const int area = c.shown.w * c.shown.h;
    EXPECT_GT(shadow, area / 60);
    EXPECT_GT(lit, area / 200);
  }
}

TEST(ArtNeeds, PalettesAndColoursTheOtherPartsRelyOn) {
  // Image 4 is shown through image 17's palette, images 10 and 16 through image 9's.
  EXPECT_EQ(Sighting(4).dac, Sighting(17).dac);
  const Decoded nine = Sighting(9);
  EXPECT_EQ(Sighting(10).dac, nine.dac);
  EXPECT_EQ(Sighting(16).dac, nine.dac);
  // Image 9's colour 7 is cycled: a large area.
  EXPECT_GT(Count(nine, {0, 0, 320, 200}, [](uint8_t v) { return v == 7; }), 64000 / 4);
  // Image 4's colour-1 pixels become the next part's remnant; they lie in the columns the window shows.
  EXPECT_GT(Count(Sighting(4), {0, 0, 256, 200}, [](uint8_t v) { return v == 1; }), 1000);
  // Image 3's background is colour 0.
  {
    const Decoded three = Sighting(3);
    std::map<uint8_t, int> n;
    for (uint8_t v : three.buffer) ++n[v];
    EXPECT_EQ(std::max_element(n.begin(), n.end(), [](auto a, auto b) { return a.second < b.second; })->first, 0);
  }
  // Image 18: the window's values differ in their low six bits, the only bits the plasma adds.
  {
    const Decoded p = Sighting(18);
    std::array<int, 64> n{};
    for (int y = 0; y < 140; ++y)
      for (int x = 0; x < 141; ++x) ++n[p.At(x, y) & 63];
    EXPECT_GE(std::count_if(n.begin(), n.end(), [](int c) { return c > 141 * 140 / 20; }), 2);
  }
  // The slideshow's pictures 3 and 4 show the copper bars in colour 211.
  for (uint16_t n : {3, 4})
    EXPECT_GT(Count(Part1(n), {0, 0, 320, 200}, [](uint8_t v) { return v == 211; }), 64000 / 20) << n;
  // ufo.pcx leaves the stars' colours 240..255 alone.
  EXPECT_EQ(Count(ImageRef{nullptr, 0}.Decode(), {0, 0, 320, 200}, [](uint8_t v) { return v >= 240; }), 0);
}

}  // namespace
}  // namespace art_test
