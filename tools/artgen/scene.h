// The show's recurring subjects, each as a shape that tells for a point which material it is and how
// brightly it is lit: the saucer, the planet and the layered dawn landscape. Pictures map materials to
// palette ramps (colour or grey), so one shape serves every palette.
#pragma once

#include <cstdint>

#include "tools/artgen/paint.h"

namespace artgen {

enum class Material : uint8_t { kNone, kHull, kRim, kDome, kLight, kUnderside, kBeam };

struct Shade {
  Material material = Material::kNone;
  double level = 0;  // 0 dark .. 1 bright
};

// A saucer seen slightly from above: a wide rim, a hull above and below it, a glass dome, a row of
// lights along the rim. size is half the rim's width in pixels.
struct Saucer {
  double cx, cy, size;
  double tilt = 0;       // radians, positive: right side down
  bool beam = false;     // a light cone down to beam_bottom
  double beam_bottom = 200;

  Shade At(double x, double y) const;
};

// A sphere lit from a direction, with latitude bands and an atmosphere ring.
struct Planet {
  double cx, cy, r;
  double lx = -0.6, ly = -0.5, lz = 0.62;  // towards the light (normalised by the shape)
  double bands = 0;       // strength of the latitude bands, 0..1
  uint32_t seed = 1;
  double ring = 0;        // ring outer radius relative to r (0: none)

  // level of the lit surface, or a negative value outside the disc; atmosphere in glow (0..1).
  double Surface(double x, double y) const;
  double Glow(double x, double y) const;
  // The ring's brightness at (x, y) in front of (front = true) or behind the sphere; negative: no ring.
  double Ring(double x, double y, bool front) const;
};

// A bank of cumulus: round puffs on a flat base, lit from above. At gives the brightness 0..1 of the
// cloud at a point, or a negative value outside it.
struct CloudBank {
  double cx, base, width, height;  // centre column, base row, half width, puff height
  int puffs = 7;
  uint32_t seed = 1;
  double At(double x, double y) const;
};

// The show's dawn palette: one set of ramps that most colour pictures share.
struct DawnRamps {
  Ramp sky{2, 48};
  Ramp sun{50, 16};
  Ramp far_hills{66, 16};
  Ramp near_hills{82, 16};
  Ramp ground{98, 16};
  Ramp metal{114, 32};
  Ramp glass{146, 16};
  Ramp glow{162, 16};
  Ramp planet{178, 32};
  Ramp beam{210, 16};
  Ramp cloud{226, 14};
  Ramp stars{240, 16};
};

// Fills the palette with the dawn ramps; colour 0 black, colour 1 a deep navy.
void DawnPalette(Palette& p, const DawnRamps& r);

// Maps a saucer shade to the dawn ramps.
uint8_t SaucerColor(const Shade& s, const DawnRamps& r, int x, int y, const Detail& d);

}  // namespace artgen
