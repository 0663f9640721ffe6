// The painting kit of the art generator: palette ramps, ordered dithering, distance-field shapes, a
// stroke-built letter set defined here in code, and a fixed-seed random generator. Everything is
// deterministic: no clock, no outside seed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/artgen/pcx.h"

namespace artgen {

// How much a picture may spend: the fit loop raises the level until the file fits its slot. Levels 0..5
// dither ever more lightly (the dither's amplitude falls from a full step to a sixth), level 6 does not
// dither, and each level above uses half as many shades of every ramp.
struct Detail {
  static constexpr int kFlat = 6;
  int level = 0;
  double DitherAmount() const { return level >= kFlat ? 0.0 : 1.0 - level / static_cast<double>(kFlat); }
  // The same or less detail, but never dithered (plus extra levels of fewer shades).
  Detail Flat(int extra = 0) const { return Detail{std::max(level, kFlat) + extra}; }
  // How many of a ramp's entries may be used.
  int Steps(int count) const {
    const int shift = level <= kFlat ? 0 : level - kFlat;
    int steps = count >> std::min(shift, 16);
    return steps < 2 ? 2 : steps;
  }
};

// A run of palette entries that goes from dark (level 0) to bright (level 1).
struct Ramp {
  int first = 0;
  int count = 1;
  int stride = 1;  // palette entries between two ramp steps (4 for grey levels read as value / 4)

  // The entry for level t at pixel (x, y), with ordered dithering when the detail allows it.
  uint8_t At(double t, int x, int y, const Detail& d) const;
  uint8_t Plain(double t) const;  // no dithering, every entry available
};

struct Stop {
  double at;  // 0..1 along the ramp
  double r, g, b;  // 0..63
};

// Fills the ramp's entries of the palette by interpolating between the stops.
void Gradient(Palette& p, const Ramp& ramp, std::initializer_list<Stop> stops);
void SetColor(Palette& p, int index, double r, double g, double b);

// Threshold of the 4x4 ordered dither at (x, y), in (0, 1).
double Bayer(int x, int y);

// Fixed-seed generator (xorshift32).
struct Rng {
  uint32_t s;
  explicit Rng(uint32_t seed) : s(seed ? seed : 1) {}
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  double Unit() { return (Next() >> 8) / 16777216.0; }  // [0, 1)
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

inline double Clamp01(double v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline double Mix(double a, double b, double t) { return a + (b - a) * t; }
inline double Smooth(double e0, double e1, double v) {
  const double t = Clamp01((v - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// Signed distances (negative inside).
double SdCircle(double x, double y, double cx, double cy, double r);
double SdEllipse(double x, double y, double cx, double cy, double rx, double ry);
double SdBox(double x, double y, double cx, double cy, double hw, double hh);
double SdSegment(double x, double y, double ax, double ay, double bx, double by, double r);

// A soft value-noise for textures (clouds, ground), deterministic from its seed; period in cells.
double ValueNoise(double x, double y, uint32_t seed);
double Fbm(double x, double y, uint32_t seed, int octaves);

// Terrain height of a layered hill line at column x (0..1 of the range given), for landscapes.
double HillLine(double x, double base, double amplitude, uint32_t seed);

// --- Lettering -------------------------------------------------------------------------------------

// Letters built of strokes on a 4 x 6 grid (y down); a cell is 5 grid units wide with its spacing.
// The characters: A..Z, 0..9, space, '.', '!', '?', '-', ':', '*' (a four-point sparkle), '~' (a diamond
// separator), '@' (a little saucer).
struct TextLayout {
  double x = 0, y = 0;     // top-left of the first cell, pixels
  double scale = 4;        // pixels per grid unit
  double stroke = 1.5;     // stroke radius in pixels
  double slant = 0;        // horizontal shift per pixel upwards (italic)
  double spacing = 5;      // grid units per cell
  double stretch = 1;      // vertical scale over the horizontal one (tall letters above 1)
};

// Width in pixels of a text at a layout.
double TextWidth(std::string_view text, const TextLayout& layout);
// Signed distance from (px, py) to the text's strokes (negative inside).
double SdText(std::string_view text, const TextLayout& layout, double px, double py);

// A prepared text: its strokes in pixel space, for fast distance queries over a whole picture.
class TextShape {
 public:
  TextShape(std::string_view text, const TextLayout& layout);
  double Sd(double px, double py) const;
  // Bevel light in -1..1 from the shape's slope at (px, py), lit from the upper left.
  double Light(double px, double py) const;
  double left() const { return x0_; }
  double right() const { return x1_; }
  double top() const { return y0_; }
  double bottom() const { return y1_; }

 private:
  struct Seg {
    double ax, ay, bx, by;
  };
  std::vector<Seg> segs_;
  double r_;
  double x0_ = 1e9, x1_ = -1e9, y0_ = 1e9, y1_ = -1e9;
};

}  // namespace artgen
