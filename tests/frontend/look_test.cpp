#include "platform/frontend/look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace pc::look {
namespace {

constexpr int kW = 640, kH = 400;

int Red(uint32_t p) { return static_cast<int>(p >> 16 & 0xFF); }
int Green(uint32_t p) { return static_cast<int>(p >> 8 & 0xFF); }

double Encode(double light) {
  light = std::clamp(light, 0.0, 1.0);
  return 255.0 * (light <= 0.0031308 ? 12.92 * light : 1.055 * std::pow(light, 1.0 / 2.4) - 0.055);
}
double Decode(int code) {
  const double v = code / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

uint32_t Grey(int v) { return static_cast<uint32_t>(v << 16 | v << 8 | v); }

std::vector<uint32_t> Draw(LookRenderer& r, Look look, const std::vector<uint32_t>& card, int w, int h, int ow, int oh) {
  std::vector<uint32_t> out(static_cast<size_t>(ow) * oh);
  r.Draw(look, card, w, h, ow, oh, out);
  return out;
}

// The spot alone: no mask, no halation.
CrtParameters SpotOnly() {
  CrtParameters p;
  p.mask_depth = 0;
  p.halation = 0;
  return p;
}

// Sharp: alternating black and white pixels at whole and fractional scales, along both axes. Each source
// pixel shows as one run of output pixels on its side of the middle; the runs' lengths differ by at most
// one, no edge is mixed over more than one output pixel, and a whole scale is plain repetition.
TEST(SharpLook, EveryPixelHasTheSameWidthToWithinOneOutputPixel) {
  struct Case {
    int source, output;
  };
  for (const Case c : {Case{640, 960}, Case{640, 1280}, Case{640, 1440}, Case{720, 1440}, Case{720, 1280},
                       Case{640, 1920}, Case{720, 2880}, Case{400, 1080}, Case{400, 960}, Case{400, 1440},
                       Case{400, 2160}, Case{640, 1707}}) {
    for (const bool across : {true, false}) {
      const int w = across ? c.source : 4, h = across ? 4 : c.source;
      const int ow = across ? c.output : 8, oh = across ? 8 : c.output;
      std::vector<uint32_t> card(static_cast<size_t>(w) * h);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) card[static_cast<size_t>(y) * w + x] = ((across ? x : y) % 2) ? 0xFFFFFF : 0;
      }
      LookRenderer r;
      const std::vector<uint32_t> out = Draw(r, Look::kSharp, card, w, h, ow, oh);
      std::vector<int> runs;
      int mixed = 0;
      bool last_white = false;
      for (int i = 0; i < c.output; ++i) {
        const int v = Red(out[across ? static_cast<size_t>(i) : static_cast<size_t>(i) * ow]);
        const bool white = v >= 128;
        if (runs.empty() || white != last_white) runs.push_back(0);
        ++runs.back();
        last_white = white;
        mixed += v != 0 && v != 255;
      }
      ASSERT_EQ(static_cast<int>(runs.size()), c.source) << c.source << "->" << c.output;
      const auto [lo, hi] = std::minmax_element(runs.begin(), runs.end());
      EXPECT_LE(*hi - *lo, 1) << c.source << "->" << c.output;
      EXPECT_LE(mixed, c.source - 1) << c.source << "->" << c.output;
      if (c.output % c.source == 0) {
        EXPECT_EQ(mixed, 0) << c.source << "->" << c.output;
      }
    }
  }
}

// Crt, one lit line (all 640 pixels at level v) on black: each output row holds the light the spot
// puts on its height, from the profile's integral and the width the line's brightness gives it; a
// bright line's spot is wider than a dim one's, and the light over all rows is the line's own.
TEST(CrtLook, SpotProfileAcrossTheLinesFollowsTheModel) {
  const CrtParameters p = SpotOnly();
  const double pitch = p.picture_height_mm / kH;
  for (const int oh : {1080, 2160}) {
    const int ow = oh * 4 / 3;
    double fwhm[2] = {};
    for (const int v : {96, 255}) {
      std::vector<uint32_t> card(static_cast<size_t>(kW) * kH, 0);
      const int line = 200;
      std::fill_n(card.begin() + static_cast<ptrdiff_t>(line) * kW, kW, Grey(v));
      LookRenderer r(2, p);
      const std::vector<uint32_t> out = Draw(r, Look::kCrt, card, kW, kH, ow, oh);
      const double c = std::pow(v / 255.0, p.gamma);
      const double w = (p.spot_dim_mm + (p.spot_bright_mm - p.spot_dim_mm) * c) / pitch;
      double total = 0, peak = 0;
      int above_half = 0;
      std::vector<double> lights;
      for (int y = 0; y < oh; ++y) {
        const double y0 = static_cast<double>(y) * kH / oh, y1 = static_cast<double>(y + 1) * kH / oh;
        const double want = c * (BiweightIntegral(static_cast<float>((y1 - line - 0.5) / w)) -
                                 BiweightIntegral(static_cast<float>((y0 - line - 0.5) / w))) / (y1 - y0);
        const int got = Red(out[static_cast<size_t>(y) * ow + ow / 2]);
        ASSERT_NEAR(got, Encode(want), 1.0) << "row " << y << " level " << v << " at " << oh;
        total += Decode(got) * (y1 - y0);
        lights.push_back(Decode(got));
        peak = std::max(peak, Decode(got));
      }
      for (const double l : lights) above_half += l >= peak / 2;
      // The light falls on about its full width at half maximum, 1.082 half-widths.
      fwhm[v == 255] = above_half * static_cast<double>(kH) / oh;
      EXPECT_NEAR(fwhm[v == 255], 1.082 * w, 1.5 * kH / oh) << v << " at " << oh;
      EXPECT_NEAR(total, c, 0.02 * c) << v << " at " << oh;
    }
    EXPECT_GT(fwhm[1], fwhm[0] * 1.3) << oh;
  }
}

// A single lit pixel: along its line the light follows the amplifier's kernel, the integral of the
// profile over the pixel's width from each output column's centre.
TEST(CrtLook, SinglePixelAlongTheLineFollowsTheModel) {
  const CrtParameters p = SpotOnly();
  const int ow = 1440, oh = 1080;
  std::vector<uint32_t> card(static_cast<size_t>(kW) * kH, 0);
  const int px = 320, line = 200;
  card[static_cast<size_t>(line) * kW + px] = 0xFFFFFF;
  LookRenderer r(1, p);
  const std::vector<uint32_t> out = Draw(r, Look::kCrt, card, kW, kH, ow, oh);
  const double h = p.horizontal_mm / (p.picture_height_mm * 4 / 3 / kW);
  const double pitch = p.picture_height_mm / kH;
  // The output row holding the line's centre.
  const int y = static_cast<int>((line + 0.5) * oh / kH);
  const double y0 = static_cast<double>(y) * kH / oh, y1 = static_cast<double>(y + 1) * kH / oh;
  int lit = 0;
  for (int x = 0; x < ow; ++x) {
    const double xc = (x + 0.5) * kW / ow;
    const double c = BiweightIntegral(static_cast<float>((xc - px) / h)) - BiweightIntegral(static_cast<float>((xc - px - 1) / h));
    const double w = (p.spot_dim_mm + (p.spot_bright_mm - p.spot_dim_mm) * c) / pitch;
    const double want = c * (BiweightIntegral(static_cast<float>((y1 - line - 0.5) / w)) -
                             BiweightIntegral(static_cast<float>((y0 - line - 0.5) / w))) / (y1 - y0);
    ASSERT_NEAR(Red(out[static_cast<size_t>(y) * ow + x]), Encode(want), 1.0) << "column " << x;
    lit += Red(out[static_cast<size_t>(y) * ow + x]) > 0;
  }
  // It reaches h to each side of the pixel: 1 + 2h source pixels, at 2.25 output pixels each.
  EXPECT_NEAR(lit, (1 + 2 * h) * ow / kW, 2.5);
}

// A white field and a pair of dim lines: between two white lines the spots nearly meet (the field's
// rows vary by a few percent of its light), between two dim lines the gap is dark, each as the
// profile's formula gives at the gap's middle.
TEST(CrtLook, GapsBetweenLinesCloseWithBrightness) {
  const CrtParameters p = SpotOnly();
  const double pitch = p.picture_height_mm / kH;
  const int ow = 2880, oh = 2160;  // 5.4 rows a line
  for (const int v : {64, 255}) {
    std::vector<uint32_t> card(static_cast<size_t>(kW) * kH, 0);
    // A line pair (v) at lines 100 and 101, and a field of v from line 200 to 300.
    for (const int line : {100, 101}) std::fill_n(card.begin() + static_cast<ptrdiff_t>(line) * kW, kW, Grey(v));
    std::fill(card.begin() + 200 * kW, card.begin() + 300 * kW, Grey(v));
    LookRenderer r(3, p);
    const std::vector<uint32_t> out = Draw(r, Look::kCrt, card, kW, kH, ow, oh);
    const double c = std::pow(v / 255.0, p.gamma);
    const double w = (p.spot_dim_mm + (p.spot_bright_mm - p.spot_dim_mm) * c) / pitch;
    // The profile's value (per line pitch) at distance d from a line's centre.
    const auto profile = [&](double d) {
      const double u = d / w;
      return std::abs(u) >= 1 ? 0.0 : 15.0 / (16 * w) * (1 - u * u) * (1 - u * u);
    };
    const auto row_at = [&](double line_pos) {
      return Decode(Red(out[static_cast<size_t>(line_pos * oh / kH) * ow + ow / 2]));
    };
    // The line pair: the gap's middle (line 101.0) against a line's centre.
    const double centre = std::min(1.0, c * (profile(0) + profile(1))), gap = std::min(1.0, c * 2 * profile(0.5));
    const double want_depth = 1 - gap / centre;
    const double got_depth = 1 - row_at(101.0) / row_at(100.5);
    EXPECT_NEAR(got_depth, want_depth, 0.06) << v;
    // The field: the mean light is the field's, its ripple as the sum of the profiles gives.
    double sum = 0, lo = 2, hi = 0;
    const int r0 = 240 * oh / kH, r1 = 260 * oh / kH;
    for (int y = r0; y < r1; ++y) {
      const double l = Decode(Red(out[static_cast<size_t>(y) * ow + ow / 2]));
      sum += l;
      lo = std::min(lo, l);
      hi = std::max(hi, l);
    }
    EXPECT_NEAR(sum / (r1 - r0), c, 0.02 * c + 0.002) << v;
    if (v == 255) {
      EXPECT_LT(want_depth, 0.2);
      EXPECT_LT((hi - lo) / c, 0.25);
    } else {
      EXPECT_GT(want_depth, 0.5);
    }
  }
}

// The mask on a white field: at 2160 rows its pitch is 2.88 output pixels, drawn every 3 columns (red,
// green, blue in turn), measured from the output as the shift that repeats each channel; at 1440 and
// 1080 rows it is too fine to draw and every column is alike.
TEST(CrtLook, MaskPeriodAndFade) {
  CrtParameters p;
  p.halation = 0;
  EXPECT_NEAR(MakeMask(p, 2160).pitch_px, 2.88, 1e-9);
  EXPECT_EQ(MakeMask(p, 2160).period, 3);
  EXPECT_NEAR(MakeMask(p, 2160).depth, p.mask_depth * 0.88, 1e-9);
  EXPECT_EQ(MakeMask(p, 1440).depth, 0.0);
  EXPECT_EQ(MakeMask(p, 4320).period, 6);
  const std::vector<uint32_t> card(static_cast<size_t>(kW) * kH, Grey(160));
  for (const int oh : {1080, 1440, 2160}) {
    const int ow = oh * 4 / 3;
    LookRenderer r(4, p);
    const std::vector<uint32_t> out = Draw(r, Look::kCrt, card, kW, kH, ow, oh);
    const size_t row = static_cast<size_t>(oh / 2) * ow;
    // The shift (1..8) after which the green channel repeats best across the middle of the row.
    int best = 0;
    double best_error = 1e9, spread = 0;
    for (int shift = 1; shift <= 8; ++shift) {
      double error = 0;
      for (int x = ow / 4; x < ow / 2; ++x) error += std::abs(Green(out[row + x]) - Green(out[row + x + shift]));
      if (error < best_error) best_error = error, best = shift;
    }
    for (int x = ow / 4; x < ow / 2; ++x) spread = std::max(spread, std::abs(Green(out[row + x]) - Green(out[row + ow / 4])) + 0.0);
    if (oh == 2160) {
      EXPECT_EQ(best, 3);
      EXPECT_GT(spread, 20);
      // Red is strongest in column 0 of each triad, green in column 1.
      EXPECT_GT(Red(out[row + 300]), Red(out[row + 301]));
      EXPECT_GT(Green(out[row + 301]), Green(out[row + 300]));
    } else {
      EXPECT_EQ(spread, 0) << oh;
    }
  }
}

// Halation: a white block lights the black round it faintly, falling off with distance, and moves no
// light out of the picture's total.
TEST(CrtLook, HalationGlowsRoundBrightAreas) {
  std::vector<uint32_t> card(static_cast<size_t>(kW) * kH, 0);
  for (int y = 180; y < 220; ++y) std::fill_n(card.begin() + static_cast<ptrdiff_t>(y) * kW + 300, 40, 0xFFFFFFu);
  CrtParameters p = SpotOnly();
  p.halation = kCrt.halation;
  LookRenderer r(2, p);
  const int ow = 1440, oh = 1080;
  const std::vector<uint32_t> out = Draw(r, Look::kCrt, card, kW, kH, ow, oh);
  const auto at = [&](int sx, int sy) { return Decode(Red(out[static_cast<size_t>(sy * oh / kH) * ow + sx * ow / kW])); };
  EXPECT_GT(at(345, 200), 0.0);  // 5 pixels (1.9 mm) right of the block
  EXPECT_GT(at(345, 200), at(352, 200));
  EXPECT_EQ(at(400, 200), 0.0);  // 22 mm away
  double total = 0;
  for (const uint32_t px : out) total += Decode(Red(px));
  EXPECT_NEAR(total * kW * kH / (static_cast<double>(ow) * oh), 40.0 * 40.0, 40.0 * 40.0 * 0.03);
}

// Curvature (an option) leaves the centre where it is and bends the corners out of the picture.
TEST(CrtLook, CurvatureKeepsTheCentreAndBlackensTheCorners) {
  const std::vector<uint32_t> card(static_cast<size_t>(kW) * kH, Grey(200));
  CrtParameters flat;
  CrtParameters bent;
  bent.curvature = 0.06;
  LookRenderer a(2, flat), b(2, bent);
  const int ow = 960, oh = 720;
  const std::vector<uint32_t> fa = Draw(a, Look::kCrt, card, kW, kH, ow, oh), fb = Draw(b, Look::kCrt, card, kW, kH, ow, oh);
  const size_t centre = static_cast<size_t>(oh / 2) * ow + ow / 2;
  EXPECT_NEAR(Red(fb[centre]), Red(fa[centre]), 1);
  EXPECT_GT(Red(fa[0]), 0);
  EXPECT_EQ(fb[0], 0u);
  EXPECT_EQ(fb[static_cast<size_t>(oh) * ow - 1], 0u);
}

TEST(Look, Names) {
  EXPECT_EQ(ParseLook("sharp"), Look::kSharp);
  EXPECT_EQ(ParseLook("crt"), Look::kCrt);
  EXPECT_FALSE(ParseLook("CRT"));
  EXPECT_STREQ(LookName(Look::kCrt), "crt");
}

}  // namespace
}  // namespace pc::look
