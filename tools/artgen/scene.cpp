/*
 * Computes, point by point and without stored pixels, the brightness of a saucer, a planet and a
 * cloud bank, and turns saucer results into palette indices. The shape methods keep no state, so
 * points can be asked for in any order. The saucer answers with a material and a level, which
 * SaucerColor looks up in a ramp; planet and cloud methods return a bare level, negative for a
 * miss except in Glow, where it is 0. DawnPalette and SaucerColor must be given the same ramps, or
 * indices land on the wrong colours.
 */
#include "tools/artgen/scene.h"

#include <algorithm>
#include <cmath>

namespace artgen {

// Parts are tested from front to back and the first hit returns, so the order of the blocks
// decides what covers what: moving the hull above the rim would paint over the rim.
Shade Saucer::At(double px, double py) const {
  // Into the saucer's own frame: unit = size, origin at the rim's centre, tilt undone.
  const double c = std::cos(tilt), s = std::sin(tilt);
  // size must not be zero. With cx 160 and size 50, px 185 gives dx 0.5, halfway to the rim's end.
  const double dx = (px - cx) / size, dy = (py - cy) / size;
  const double x = c * dx + s * dy;
  const double y = -s * dx + c * dy;
  const double lx = -0.55, ly = -0.65, lz = 0.52;

  // Lights along the front of the rim.
  for (int i = 0; i < 7; ++i) {
    // The half step keeps the row symmetric and off the rim's tips: i = 3 gives a quarter turn, so
    // that light sits at x = 0, y = 0.095.
    const double a = (0.5 + i) / 7.0 * 3.14159265;
    const double qx = -std::cos(a) * 0.78, qy = 0.035 + std::sin(a) * 0.06;
    // Stretching the vertical distance flattens each light to 0.055 half width but about 0.034
    // half height.
    const double d = std::hypot(x - qx, (y - qy) * 1.6);
    if (d < 0.055) return {Material::kLight, 1.0 - d / 0.055 * 0.6};
  }
  // Rim: a thin flat ellipse.
  {
    const double ex = x / 1.0, ey = (y - 0.02) / 0.13;
    const double k = ex * ex + ey * ey;
    if (k <= 1) {
      // Reads the flat ellipse as a bulging surface: nz is the normal's part towards the viewer, 1
      // in the centre and 0 at the outline. k <= 1 keeps the root real.
      const double nz = std::sqrt(1 - k);
      double l = Clamp01(0.25 + 0.75 * (-ex * lx * 0.9 + -ey * ly * 0.5 + nz * lz));
      l = 0.15 + 0.85 * l;
      const double specular = std::pow(Clamp01(1 - std::hypot(x + 0.45, y + 0.02) * 3.2), 2);
      if (y > 0.06) l *= 0.55;  // the rim's lower edge in its own shadow
      if (std::abs(y - (0.03 + 0.05 * std::sqrt(std::max(0.0, 1 - x * x)))) < 0.012) l *= 0.7;  // a groove
      return {Material::kRim, Clamp01(l + specular * 0.6)};
    }
  }
  // Dome: glass above the upper hull.
  {
    const double ex = x / 0.32, ey = (y + 0.2) / 0.3;
    const double k = ex * ex + ey * ey;
    // The ellipse reaches down to y = 0.1; the cut at -0.16 leaves only its upper part as the
    // dome.
    if (k <= 1 && y < -0.16) {
      const double nz = std::sqrt(1 - k);
      double l = Clamp01(0.2 + 0.8 * (ex * -lx + ey * -ly + nz * lz) * 0.8);
      // The pilot: a dark head with two large eyes, seen through the glass.
      const double head = std::hypot((x - 0.08) / 0.1, (y + 0.25) / 0.115);
      if (head < 1) {
        // abs mirrors one eye onto both sides of the head, with centres at x = 0.038 and 0.122.
        const bool eye = std::hypot((std::abs(x - 0.08) - 0.042) / 0.032, (y + 0.26) / 0.024) < 1;
        return {Material::kDome, eye ? 0.9 : 0.08 + 0.12 * (1 - head)};
      }
      const double hl = std::hypot(x + 0.13, y + 0.35);
      // The pilot has already returned above, so neither the highlight nor the glint covers him.
      if (hl < 0.07) l = 1.0;
      else if (std::abs(y + 0.3 + x * 0.5) < 0.018 && x < -0.04) l = std::max(l, 0.85);  // a glint on the glass
      return {Material::kDome, l};
    }
  }
  // Upper hull.
  {
    const double ex = x / 0.7, ey = (y + 0.02) / 0.2;
    const double k = ex * ex + ey * ey;
    if (k <= 1 && y < 0.02) {
      const double nz = std::sqrt(1 - k);
      double l = Clamp01(0.1 + 0.9 * (ex * -lx + ey * -ly * 0.7 + nz * lz));
      const double specular = std::pow(Clamp01(1 - std::hypot(x + 0.3, y + 0.12) * 4.0), 2);
      // Panel seams every 30 degrees of the hull's turn.
      const double turn = std::atan2(ex, nz) / (3.14159265 / 6);
      // turn counts in steps of 30 degrees, so a seam lies near each whole number: ex 0.5 with nz
      // 0.866 gives 1. The tolerance grows from 0.06 to 0.11 towards the outline.
      if (std::abs(turn - std::round(turn)) < 0.06 + 0.05 * (1 - nz)) l *= 0.6;
      return {Material::kHull, Clamp01(l + 0.7 * specular)};
    }
  }
  // Lower hull, in shade, with a glowing ring under it.
  {
    const double ex = x / 0.6, ey = (y - 0.05) / 0.22;
    const double k = ex * ex + ey * ey;
    if (k <= 1 && y > 0.05) {
      // Distance from an ellipse centred at y = 0.16, 0.3 half wide and about 0.058 half high.
      const double ring = std::abs(std::hypot(x / 0.6, (y - 0.16) / 0.07 * 0.6) - 0.5);
      if (ring < 0.08 && y > 0.12) return {Material::kLight, 0.55 + 0.45 * (1 - ring / 0.08)};
      const double nz = std::sqrt(1 - k);
      const double l = Clamp01(0.05 + 0.45 * (ex * -lx + nz * 0.6));
      return {Material::kUnderside, l};
    }
  }
  if (beam && y > 0.1) {
    // beam_bottom is a picture row, so it is brought into saucer units: row 200 with cy 100 and
    // size 50 gives 2. The enclosing y > 0.1 and the next test keep bottom - 0.1 above zero for
    // the fade.
    const double bottom = (beam_bottom - cy) / size;
    if (y < bottom) {
      const double half = 0.3 + (y - 0.1) * 0.45;
      if (std::abs(x) < half) {
        const double edge = 1 - std::abs(x) / half;
        const double fade = 1 - (y - 0.1) / (bottom - 0.1);
        return {Material::kBeam, Clamp01(0.25 + 0.75 * std::sqrt(edge) * (0.35 + 0.65 * fade))};
      }
    }
  }
  return {};
}

double Planet::Surface(double x, double y) const {
  const double nx = (x - cx) / r, ny = (y - cy) / r;
  const double k = nx * nx + ny * ny;
  if (k > 1) return -1;
  const double nz = std::sqrt(1 - k);
  // Dividing by the length lets callers give a light direction of any length except zero.
  const double len = std::sqrt(lx * lx + ly * ly + lz * lz);
  double l = (nx * lx + ny * ly + nz * lz) / len;
  l = Smooth(-0.15, 1.0, l);
  if (bands > 0) {
    const double lat = std::asin(std::clamp(ny, -1.0, 1.0));
    const double lon = std::atan2(nx, nz);
    const double b = std::sin(lat * 9 + 1.5 * (Fbm(lon * 1.5 + 4, lat * 3, seed, 3) - 0.5));
    // b runs from -1 to 1, so bands = 1 darkens a band to half at most and bands = 0.5 to three
    // quarters.
    l *= 1 - bands * 0.5 * (0.5 + 0.5 * b);
  }
  return Clamp01(l);
}

double Planet::Glow(double x, double y) const {
  const double d = std::hypot(x - cx, y - cy) / r;
  if (d < 1 || d > 1.12) return 0;
  const double len = std::sqrt(lx * lx + ly * ly);
  // Cosine between the point's direction and the light's on the picture plane: the glow is full
  // towards the light and gone opposite. A light straight from the front has no such direction and
  // gives an even half.
  const double side = len > 0 ? ((x - cx) * lx + (y - cy) * ly) / (std::hypot(x - cx, y - cy) * len) : 0;
  return Clamp01((1 - (d - 1) / 0.12) * (0.5 + 0.5 * side));
}

// The sphere is not tested here. Draw the front = false half before the surface and the front =
// true half after it, so that the disc hides the far side.
double Planet::Ring(double x, double y, bool front) const {
  if (ring <= 0) return -1;
  const double dx = (x - cx) / r, dy = (y - cy) / r;
  // A ring tipped towards the viewer: flattened to a quarter of its height, tilted a little.
  const double c = std::cos(-0.35), s = std::sin(-0.35);
  const double rx = c * dx + s * dy, ry = (-s * dx + c * dy) / 0.25;
  const double d = std::hypot(rx, ry);
  // ring must exceed 1.3, the fixed inner radius, for the ring to have any width.
  if (d < 1.3 || d > ring) return -1;
  const bool is_front = ry > 0;
  if (is_front != front) return -1;
  const double t = (d - 1.3) / (ring - 1.3);
  return Clamp01(0.35 + 0.5 * std::sin(t * 17.0) * 0.5 + 0.4 * (1 - t) + (rx < 0 ? 0.15 : -0.1));
}

double CloudBank::At(double x, double y) const {
  // Rejects far points before the loop. The row test also makes the flat base, since each puff
  // reaches 0.45 of its radius below it.
  if (y > base || y < base - 3 * height || x < cx - width - height || x > cx + width + height) return -1;
  double best = -1;
  for (int i = 0; i < puffs; ++i) {
    // Puffs along the bank, biggest in the middle, all resting on the flat base.
    const double u = puffs > 1 ? static_cast<double>(i) / (puffs - 1) : 0.5;
    // Depends on the puff's number and the seed, not on the point, so a puff keeps its shape
    // across all pixels.
    const double wobble = ValueNoise(i * 1.7, 0.5, seed);
    const double r = height * (0.45 + 0.75 * std::sin(u * 3.14159265) * (0.6 + 0.4 * wobble));
    const double px = cx - width + 2 * width * u + (wobble - 0.5) * height * 0.5;
    const double py = base - r * 0.55;
    const double d = std::hypot(x - px, y - py) / r;
    if (d < 1) {
      // Lit from above and the left: bright crowns, shaded bellies.
      const double nx = (x - px) / r, ny = (y - py) / r;
      const double l = Clamp01(0.55 - 0.45 * ny - 0.2 * nx + 0.15 * (1 - d));
      // Taking the brightest puff makes overlaps independent of loop order.
      best = std::max(best, l * (0.75 + 0.25 * Clamp01((base - y) / height)));
    }
  }
  return best;
}

void DawnPalette(Palette& p, const DawnRamps& r) {
  // Colours 0 and 1 lie below the default ramps, which start at 2.
  SetColor(p, 0, 0, 0, 0);
  SetColor(p, 1, 1, 1, 10);
  // Each stop is a position from 0 to 1, then red, green and blue on the DAC's 0..63 scale.
  Gradient(p, r.sky, {{0, 2, 2, 12}, {0.35, 16, 7, 28}, {0.62, 46, 18, 32}, {0.82, 61, 36, 18}, {1, 63, 58, 38}});
  Gradient(p, r.sun, {{0, 63, 44, 12}, {0.6, 63, 60, 36}, {1, 63, 63, 60}});
  Gradient(p, r.far_hills, {{0, 8, 5, 20}, {1, 34, 20, 38}});
  Gradient(p, r.near_hills, {{0, 1, 1, 5}, {1, 18, 11, 22}});
  Gradient(p, r.ground, {{0, 1, 3, 4}, {1, 22, 26, 14}});
  Gradient(p, r.metal, {{0, 3, 3, 8}, {0.5, 26, 28, 38}, {0.85, 48, 50, 58}, {1, 63, 63, 63}});
  Gradient(p, r.glass, {{0, 0, 8, 14}, {0.6, 16, 44, 56}, {1, 60, 63, 63}});
  Gradient(p, r.glow, {{0, 24, 4, 10}, {0.5, 63, 34, 14}, {1, 63, 63, 44}});
  Gradient(p, r.planet, {{0, 0, 0, 4}, {0.45, 8, 16, 38}, {0.8, 30, 44, 60}, {1, 58, 62, 63}});
  Gradient(p, r.beam, {{0, 4, 16, 14}, {1, 40, 63, 52}});
  Gradient(p, r.cloud, {{0, 20, 10, 26}, {0.6, 52, 30, 36}, {1, 63, 50, 42}});
  Gradient(p, r.stars, {{0, 10, 10, 14}, {1, 63, 63, 63}});
}

uint8_t SaucerColor(const Shade& s, const DawnRamps& r, int x, int y, const Detail& d) {
  switch (s.material) {
    case Material::kHull:
    case Material::kRim: return r.metal.At(s.level, x, y, d);
    // The underside shares the metal ramp, held to its darker 60 percent.
    case Material::kUnderside: return r.metal.At(s.level * 0.6, x, y, d);
    case Material::kDome: return r.glass.At(s.level, x, y, d);
    case Material::kLight: return r.glow.At(s.level, x, y, d);
    case Material::kBeam: return r.beam.At(s.level, x, y, d);
    case Material::kNone: break;
  }
  // No material gives colour 0, so a caller drawing over a background must check the material
  // first.
  return 0;
}

}  // namespace artgen
