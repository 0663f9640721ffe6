/*
 * Drives the palette layer on a fresh machine and reads DAC colours back, comparing them with
 * worked-out values or with the copy of the palette kept in WorkA. The fade tests first install a
 * known palette, because each fade is expected to start from the saved copy and not from what the
 * DAC currently shows. Colour 255 lies outside that copy, so it serves as a marker that the fades
 * must leave alone. The ramp, fire and glow tests need no saved palette.
 */
#include <algorithm>

#include "gfx_fixture.h"

#include "platform/clock.h"

namespace dawnsight::testing {
namespace {

class PaletteTest : public GfxTest {
 protected:
  // A saved palette with every component spread over 0..63, and colour 255 a marker.
  void InstallTestPalette() {
    // Red and blue add up to 63 in each of these colours, so none is black or white and a fade to
    // either extreme changes them all.
    for (int c = 0; c < 256; ++c) {
      gfx().palette.SetDacColor(static_cast<uint8_t>(c), static_cast<uint8_t>(c % 64), static_cast<uint8_t>((c * 7) % 64),
                                static_cast<uint8_t>(63 - c % 64));
    }
    gfx().palette.SetDacColor(255, 1, 2, 3);
    gfx().palette.SavePalette();
  }
  // Entries are three bytes apart in red, green, blue order. Colour 255 has no valid entry here,
  // since SavePalette stops before it.
  Rgb Saved(int c) { return Rgb{WorkA()[kSavedPalette + 3 * c], WorkA()[kSavedPalette + 3 * c + 1],
                                WorkA()[kSavedPalette + 3 * c + 2]}; }
};

TEST_F(PaletteTest, SavePaletteStopsAtColour254) {
  WorkA()[kSavedPalette + 3 * 255] = 0xEE;
  InstallTestPalette();
  EXPECT_EQ(Saved(10), (Rgb{10, 6, 53}));
  EXPECT_EQ(Saved(254), Dac(254));
  EXPECT_EQ(WorkA()[kSavedPalette + 3 * 255], 0xEE);  // FDFDh onward untouched
}

TEST_F(PaletteTest, FadeDownStepExtremes) {
  InstallTestPalette();
  gfx().palette.FadeDownStep(63, 1);
  for (int c = 0; c < 255; ++c) ASSERT_EQ(Dac(static_cast<uint8_t>(c)), (Rgb{0, 0, 0})) << c;
  // The DAC is all black at this point, so getting colours back proves that the step subtracts
  // from the saved palette. Colour 40 is saved as (40, 24, 23) and becomes (30, 14, 13); colour 10
  // clamps at 0 in red and green.
  gfx().palette.FadeDownStep(10, 1);
  EXPECT_EQ(Dac(10), (Rgb{0, 0, 43}));
  EXPECT_EQ(Dac(40), (Rgb{30, 14, 13}));
  gfx().palette.FadeDownStep(0, 1);
  for (int c = 0; c < 255; ++c) ASSERT_EQ(Dac(static_cast<uint8_t>(c)), Saved(c)) << c;
  EXPECT_EQ(Dac(255), (Rgb{1, 2, 3}));
}

// The fades wait for a number of blanking intervals: one on each displayed line (400 a frame).
TEST_F(PaletteTest, FadeWaitsCountBlankingIntervals) {
  InstallTestPalette();
  struct Case {
    const char* name;
    std::function<void()> fade;
    int64_t intervals;
  };
  const Case cases[] = {
      {"down 0 = 65536", [&] { gfx().palette.FadeDownStep(5, 0); }, 65536},
      {"down 7", [&] { gfx().palette.FadeDownStep(5, 7); }, 7},
      {"white 7 = 8", [&] { gfx().palette.FadeWhiteStep(5, 7); }, 8},
      {"white 65535 = 65536", [&] { gfx().palette.FadeWhiteStep(5, 65535); }, 65536},
      {"keep0 0 = 1", [&] { gfx().palette.FadeWhiteStepKeep0(5, 0); }, 1},
  };
  for (const Case& c : cases) {
    gfx().vga.WaitHRetrace();
    // The displayed lines that have begun since line l: one rise of bit 0 each.
    auto displayed = [](int64_t l) { return l / pc::kLinesPerFrame * 400 + std::min<int64_t>(l % pc::kLinesPerFrame, 399); };
    const int64_t l0 = displayed(pc::LineAt(m().Now()));
    c.fade();
    // The wait, then 1020 port writes: under twenty more lines of time.
    const int64_t intervals = displayed(pc::LineAt(m().Now())) - l0;
    EXPECT_GE(intervals, c.intervals) << c.name;
    EXPECT_LE(intervals, c.intervals + 20) << c.name;
  }
}

TEST_F(PaletteTest, FadeWhiteSteps) {
  InstallTestPalette();
  gfx().palette.FadeWhiteStep(63, 0);
  for (int c = 0; c < 255; ++c) ASSERT_EQ(Dac(static_cast<uint8_t>(c)), (Rgb{63, 63, 63})) << c;
  EXPECT_EQ(Dac(255), (Rgb{1, 2, 3}));
  gfx().palette.FadeWhiteStep(20, 0);
  EXPECT_EQ(Dac(50), (Rgb{63, 50, 33}));  // saved (50, 30, 13): min(v + 20, 63)
  gfx().palette.FadeWhiteStep(0, 0);
  for (int c = 0; c < 255; ++c) ASSERT_EQ(Dac(static_cast<uint8_t>(c)), Saved(c)) << c;

  // Differs from both the saved colour 0, (0, 0, 63), and white, so any write to colour 0 would
  // show.
  gfx().palette.SetDacColor(0, 9, 9, 9);
  gfx().palette.FadeWhiteStepKeep0(63, 0);
  EXPECT_EQ(Dac(0), (Rgb{9, 9, 9}));
  EXPECT_EQ(Dac(1), (Rgb{63, 63, 63}));
  EXPECT_EQ(Dac(254), (Rgb{63, 63, 63}));
}

TEST_F(PaletteTest, FadeRangeStepRanges) {
  struct Case {
    uint8_t first, stop;
    int lo, hi;  // colours written
  };
  // The stop colour is excluded, yet a stop below the first still writes one colour: 10 to 5
  // changes colour 10 alone.
  const Case cases[] = {{64, 191, 64, 190}, {10, 5, 10, 10}, {0, 100, 0, 99}, {128, 192, 128, 191}};
  for (const Case& c : cases) {
    InstallTestPalette();
    gfx().palette.FadeRangeStep(63, c.first, c.stop);
    for (int i = 0; i < 256; ++i) {
      const bool written = i >= c.lo && i <= c.hi;
      // Colour 255 is compared with the marker because the saved copy does not hold it.
      const Rgb want = written ? Rgb{0, 0, 0} : (i == 255 ? Rgb{1, 2, 3} : Saved(i));
      ASSERT_EQ(Dac(static_cast<uint8_t>(i)), want) << int(c.first) << ".." << int(c.stop) << " colour " << i;
    }
  }
}

TEST_F(PaletteTest, RampPalette) {
  gfx().palette.SetRampPalette();
  EXPECT_EQ(Dac(65), (Rgb{0, 0, 0}));
  // Each ramp climbs by 3 per colour: 84 is 19 steps above 65, giving 57.
  EXPECT_EQ(Dac(84), (Rgb{57, 57, 57}));
  for (uint8_t c : {85, 105, 125, 145, 165}) EXPECT_EQ(Dac(c), (Rgb{0, 0, 0})) << int(c);
  EXPECT_EQ(Dac(95), (Rgb{30, 0, 0}));
  EXPECT_EQ(Dac(115), (Rgb{0, 30, 0}));
  EXPECT_EQ(Dac(135), (Rgb{0, 0, 30}));
  EXPECT_EQ(Dac(155), (Rgb{30, 30, 0}));
  EXPECT_EQ(Dac(185), (Rgb{60, 0, 60}));
}

TEST_F(PaletteTest, FirePalette) {
  gfx().palette.SetFirePalette();
  struct Case {
    uint8_t colour;
    Rgb rgb;
  };
  // Halfway points round down: 168 is midway between 156 and 180, and its blue of 31.5 becomes 31.
  const Case cases[] = {
      {100, {0, 0, 0}},    {101, {0, 0, 2}},   {108, {0, 0, 16}},   {112, {8, 0, 8}},  {116, {16, 0, 0}},
      {124, {39, 0, 0}},   {132, {63, 0, 0}},  {140, {63, 21, 0}},  {156, {63, 63, 0}}, {168, {63, 63, 31}},
      {180, {63, 63, 63}},
  };
  for (const Case& c : cases) EXPECT_EQ(Dac(c.colour), c.rgb) << int(c.colour);
}

TEST_F(PaletteTest, CycleGlowBandTurnsAtBothEnds) {
  for (int i = 0; i < 0xB4; ++i) WorkB()[kGlowTable + i] = static_cast<uint8_t>(i / 3);  // triple n = (n, n, n)
  gfx().palette.GlowOffset = 3;
  gfx().palette.GlowStep = 3;
  gfx().palette.CycleGlowBand();
  // Offsets count bytes, so 3 selects triple 1 for colour 84. Lower colours take later triples: 66
  // is 18 below and shows triple 19.
  EXPECT_EQ(Dac(84), (Rgb{1, 1, 1}));
  EXPECT_EQ(Dac(66), (Rgb{19, 19, 19}));
  // With 3 bytes moved per call, nineteen calls go from 3 up to 60 and the twentieth comes back to
  // 57.
  for (int i = 1; i < 20; ++i) gfx().palette.CycleGlowBand();
  EXPECT_EQ(gfx().palette.GlowOffset, 57);
  EXPECT_EQ(gfx().palette.GlowStep, -3);
  // From 57 down: 54, ... 0 takes 19 more calls (turning again at 0 on the 20th).
  for (int i = 0; i < 19; ++i) gfx().palette.CycleGlowBand();
  EXPECT_EQ(gfx().palette.GlowOffset, 0);
  gfx().palette.CycleGlowBand();
  EXPECT_EQ(gfx().palette.GlowOffset, 3);
  EXPECT_EQ(gfx().palette.GlowStep, 3);
  // The colours are written before the offset moves, so this call showed triple 0 although the
  // offset is now 3.
  EXPECT_EQ(Dac(84), (Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace dawnsight::testing
