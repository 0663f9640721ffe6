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

// Scattered stars on pixels that still hold the background value bg.
void Stars(Picture& p, uint32_t seed, int count, const Ramp& ramp, uint8_t bg, int y_max, const Detail& d);

// A grey value for brightness 0..1 in a picture read as value / 4 (64 levels at a stride of 4).
inline Ramp Grey64() { return Ramp{0, 64, 4}; }

}  // namespace artgen
