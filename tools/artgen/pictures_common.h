// Painting helpers shared by the picture files of the generator.
#pragma once

#include <algorithm>
#include <cmath>

#include "tools/artgen/paint.h"
#include "tools/artgen/pcx.h"
#include "tools/artgen/scene.h"

namespace artgen {

inline constexpr int kW = 320;
inline constexpr int kH = 200;

// Calls f(x, y) for every pixel of a rectangle clipped to the picture; f returns the new value or -1.
template <class F>
void Paint(Picture& p, int x0, int y0, int x1, int y1, F f) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, p.width - 1);
  y1 = std::min(y1, p.height - 1);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const int v = f(x, y);
      if (v >= 0) p.At(x, y) = static_cast<uint8_t>(v);
    }
  }
}

template <class F>
void PaintAll(Picture& p, F f) {
  Paint(p, 0, 0, p.width - 1, p.height - 1, f);
}

// Scattered stars in the rows above y_max, on pixels whose value lies in bg_first..bg_last (the sky).
void Stars(Picture& p, uint32_t seed, int count, const Ramp& ramp, int bg_first, int bg_last, int y_max,
           const Detail& d);

// A fir tree standing on (x, base), h tall: three tiers of branches. True inside its silhouette.
inline bool FirTree(double px, double py, double x, double base, double h) {
  const double top = base - h;
  if (py < top || py > base) return false;
  if (py > base - h * 0.12) return std::abs(px - x) < h * 0.04;  // the trunk
  const double tier = h * 0.3;
  const double local = std::fmod(py - top, tier) / tier;
  const double half = h * 0.22 * (0.35 + 0.65 * (py - top) / h) * (0.45 + 0.55 * local);
  return std::abs(px - x) < half;
}

// The brightest of several cloud banks at a point, or a negative value.
inline double Clouds(std::initializer_list<CloudBank> banks, double x, double y) {
  double best = -1;
  for (const CloudBank& b : banks) best = std::max(best, b.At(x, y));
  return best;
}

// A grey value for brightness 0..1 in a picture read as value / 4 (64 levels at a stride of 4).
inline Ramp Grey64() { return Ramp{0, 64, 4}; }

}  // namespace artgen

namespace artgen {

// Shaded lettering as the pictures draw it: a face whose tone runs down the letters (one tone per row,
// cheap in runs), lit edges, a thin outline and, with detail to spare, a drop shadow. The detail level
// decides which of these a picture can afford: the bevel light needs level 2 or less, a one-pixel edge
// light level 6 or less, the shadow level 1 or less.
enum class LetterPart { kNone, kFace, kOutline, kShadow };

struct LetterPixel {
  LetterPart part = LetterPart::kNone;
  double v = 0;      // 0 at the top of the face, 1 at its foot
  double light = 0;  // -1..1 from the edge light
};

inline LetterPixel Lettering(const TextShape& t, double px, double py, double top, double height,
                             const Detail& d, double outline = 1.2) {
  const double sd = t.Sd(px, py);
  if (sd > outline) {
    if (d.level <= 1 && t.Sd(px - 3, py - 3) < 0) return {LetterPart::kShadow, 0, 0};
    return {};
  }
  if (sd > 0) return {LetterPart::kOutline, 0, 0};
  LetterPixel p{LetterPart::kFace, Clamp01((py - top) / height), 0};
  if (d.level <= 2 && -sd < 2.2) {
    p.light = t.Light(px, py);
  } else if (d.level <= Detail::kFlat && -sd < 1.0) {
    const double l = t.Light(px, py);
    p.light = l > 0.3 ? 1 : (l < -0.3 ? -1 : 0);
  }
  return p;
}

}  // namespace artgen
