// The pictures of part1.pxo (the copper slideshow) and the starfield's ufo.pcx.
#include "tools/artgen/pictures.h"
#include "tools/artgen/pictures_common.h"

namespace artgen {
namespace {

constexpr uint8_t kCopper = 211;  // the colour the copper bars rewrite on every scan line

// The dawn ramps with the light beam moved off colour 211.
DawnRamps SlideRamps() {
  DawnRamps r;
  r.beam = Ramp{212, 14};
  return r;
}

void SlidePalette(Palette& p, const DawnRamps& r) {
  DawnPalette(p, r);
  SetColor(p, 210, 0, 0, 0);
  SetColor(p, kCopper, 20, 20, 28);  // before the bars run: a quiet slate
}

TextShape Centred(std::string_view text, double cx, double y, double scale, double stroke, double slant = 0) {
  TextLayout l;
  l.scale = scale;
  l.stroke = stroke;
  l.slant = slant;
  l.x = cx - TextWidth(text, l) / 2 - slant * 3 * scale;
  l.y = y;
  return TextShape(text, l);
}

int Chrome(const TextShape& t, const DawnRamps& r, double top, double height, int x, int y, const Detail& d) {
  const LetterPixel l = Lettering(t, x + 0.5, y + 0.5, top, height, d);
  switch (l.part) {
    case LetterPart::kNone: return -1;
    case LetterPart::kShadow: return r.near_hills.first;
    case LetterPart::kOutline: return r.metal.Plain(0.05);
    case LetterPart::kFace: break;
  }
  // Chrome: bright sky above the middle line, dark ground below it, lit edges.
  const double tone = (l.v < 0.5 ? 0.95 - 0.5 * l.v : 0.25 + 0.5 * (l.v - 0.5)) + 0.3 * l.light;
  return r.metal.Plain(tone);
}

// Part1 image 1: the group's name on a dark sky with a thin horizon glow.
Picture SlideTitle(const Detail& d) {
  const DawnRamps r = SlideRamps();
  Picture p(kW, kH, 0);
  SlidePalette(p.palette, r);
  const TextShape group = Centred("PARALLAX", 160, 62, 6.5, 3.2, 0.15);
  const TextShape orchid = Centred("ORCHID", 160, 112, 4.5, 2.4, 0.15);
  PaintAll(p, [&](int x, int y) -> int {
    int v = Chrome(group, r, 62, 39, x, y, d);
    if (v >= 0) return v;
    v = Chrome(orchid, r, 112, 27, x, y, d);
    if (v >= 0) return v;
    const double glow = std::abs(y + 0.5 - 160) ;
    if (glow < 1.5) return r.sun.Plain(0.6 - std::abs(x - 160) / 400.0);
    return -1;
  });
  Stars(p, 3, 90, r.stars, 0, 0, kH, d);
  return p;
}

// Part1 image 2: the title over the rising sun.
Picture SlideSunrise(const Detail& d) {
  const DawnRamps r = SlideRamps();
  Picture p(kW, kH, 0);
  SlidePalette(p.palette, r);
  const TextShape dawn = Centred("DAWN SIGHTING", 160, 30, 4.0, 2.0, 0.12);
  const Detail flat = d.Flat();
  PaintAll(p, [&](int x, int y) -> int {
    const double px = x + 0.5, py = y + 0.5;
    int v = Chrome(dawn, r, 30, 24, x, y, d);
    if (v >= 0) return v;
    const double horizon = 150;
    if (py > horizon) {
      // The sea, with the sun's path on it in broken strokes.
      const bool path = std::abs(px - 160) < 4 + (py - horizon) * 0.9 && std::sin(py * 1.9 + px * 0.05) > 0.2;
      if (path) return r.sun.At(0.55 - (py - horizon) / 120, x, y, flat);
      return r.planet.At(0.15 + 0.2 * (py - horizon) / 50, x, y, flat);
    }
    const double sun = std::hypot(px - 160, py - horizon) / 44;
    // The sun cut by thin dark bars, as in the posters of the time.
    if (sun < 1) {
      const double bar = std::fmod(horizon - py, 10.0);
      if (horizon - py < 30 && bar < (30 - (horizon - py)) / 8) return r.sky.At(0.8, x, y, flat);
      return r.sun.At(1 - sun * 0.7, x, y, flat);
    }
    return r.sky.At(0.05 + 0.9 * py / horizon, x, y, flat);
  });
  return p;
}

// Part1 image 3: the landscape with the group's name cut out in the copper colour.
Picture SlideCopperTitle(const Detail& d) {
  const DawnRamps r = SlideRamps();
  Picture p(kW, kH, 0);
  SlidePalette(p.palette, r);
  const TextShape group = Centred("PARALLAX", 160, 22, 6.5, 3.6, 0.12);
  const TextShape orchid = Centred("ORCHID", 160, 72, 5.0, 3.0, 0.12);
  PaintAll(p, [&](int x, int y) -> int {
    const double px = x + 0.5, py = y + 0.5;
    for (const TextShape* t : {&group, &orchid}) {
      const double sd = t->Sd(px, py);
      if (sd < 0) return kCopper;
      if (sd < 2) return r.metal.At(0.7 + 0.3 * t->Light(px, py), x, y, d);
      if (t->Sd(px - 3, py - 3) < 0) return r.near_hills.Plain(0.0);  // shadow
    }
    const double far = HillLine(px / kW, 138, 16, 13);
    const double nearl = HillLine(px / kW + 0.5, 166, 18, 17);
    if (py > nearl) return r.ground.At(0.1 + 0.5 * (py - nearl) / 40, x, y, d);
    if (py > far) return r.near_hills.At(0.6 - 0.4 * (py - far) / 30, x, y, d);
    const double sun = std::hypot(px - 232, py - 132) / 30;
    if (sun < 1) return r.sun.At(1 - sun * 0.6, x, y, d);
    return r.sky.At(0.1 + 0.85 * py / 140, x, y, d);
  });
  Stars(p, 9, 80, r.stars, r.sky.first, r.sky.first + 10, 50, d);
  return p;
}

// Part1 image 4: the saucer over the hills, its beam in the copper colour.
Picture SlideCopperBeam(const Detail& d) {
  const DawnRamps r = SlideRamps();
  Picture p(kW, kH, 0);
  SlidePalette(p.palette, r);
  const Saucer craft{160, 54, 62, 0.05, true, 178};
  PaintAll(p, [&](int x, int y) -> int {
    const double px = x + 0.5, py = y + 0.5;
    const Shade s = craft.At(px, py);
    if (s.material == Material::kBeam) return s.level > 0.3 ? kCopper : r.beam.At(0.6, x, y, d);
    if (s.material != Material::kNone) return SaucerColor(s, r, x, y, d);
    const double far = HillLine(px / kW + 0.1, 140, 14, 31);
    const double nearl = HillLine(px / kW + 0.6, 172, 12, 37);
    if (py > nearl) return r.ground.At(0.1 + 0.4 * (py - nearl) / 30, x, y, d);
    if (py > far) return r.far_hills.At(0.55 - 0.4 * (py - far) / 30, x, y, d);
    const double cl = Clouds({{50, 36, 46, 14, 7, 11}, {270, 30, 50, 15, 7, 12}, {180, 100, 26, 8, 4, 13}}, px, py);
    if (cl >= 0) return r.cloud.At(0.1 + 0.9 * cl, x, y, d);
    return r.sky.At(0.05 + 0.7 * py / 140, x, y, d);
  });
  Stars(p, 13, 120, r.stars, r.sky.first, r.sky.first + 10, 100, d);
  return p;
}

// Part1 image 5: a ringed planet rising behind a moon.
Picture SlidePlanet(const Detail& d) {
  const DawnRamps r = SlideRamps();
  Picture p(kW, kH, 0);
  SlidePalette(p.palette, r);
  const Planet world{150, 110, 62, -0.7, -0.5, 0.5, 0.7, 4, 1.9};
  const Planet moon{262, 160, 22, -0.9, -0.3, 0.3, 0, 2};
  const Detail& flat = d;
  PaintAll(p, [&](int x, int y) -> int {
    const double px = x + 0.5, py = y + 0.5;
    const double m = moon.Surface(px, py);
    if (m >= 0) return r.far_hills.At(0.1 + 0.9 * m, x, y, flat);
    const double front = world.Ring(px, py, true), surf = world.Surface(px, py), back = world.Ring(px, py, false);
    if (front >= 0) return r.sun.At(0.1 + 0.8 * front, x, y, flat);
    if (surf >= 0) return r.planet.At(0.05 + 0.95 * surf, x, y, flat);
    if (back >= 0) return r.sun.At(0.05 + 0.5 * back, x, y, flat);
    const double g = world.Glow(px, py);
    if (g > 0.05) return r.planet.At(0.4 + 0.5 * g, x, y, flat);
    return -1;
  });
  Stars(p, 23, 220, r.stars, 0, 0, kH, d);
  return p;
}

// ufo.pcx: the saucer low over a dark valley, lights on; no colour of 240..255 (the stars' colours).
Picture UfoScene(const Detail& d) {
  DawnRamps r;
  r.stars = Ramp{226, 14};  // stars drawn in the cloud ramp's colours, so 240..255 stay free
  Picture p(kW, kH, 0);
  DawnPalette(p.palette, r);
  Gradient(p.palette, r.stars, {{0, 10, 10, 16}, {1, 63, 63, 63}});
  for (int c = 240; c < 256; ++c) SetColor(p.palette, c, 0, 0, 0);
  const Saucer craft{168, 70, 70, -0.12, true, 176};
  PaintAll(p, [&](int x, int y) -> int {
    const double px = x + 0.5, py = y + 0.5;
    const Shade s = craft.At(px, py);
    if (s.material != Material::kNone && s.material != Material::kBeam) return SaucerColor(s, r, x, y, d);
    const double far = HillLine(px / kW + 0.3, 146, 16, 51);
    const double nearl = HillLine(px / kW + 0.9, 176, 14, 53);
    // A farmhouse on the near hill, one window lit, and firs around it.
    const double hx = 62, hb = HillLine(62.0 / kW + 0.9, 176, 14, 53) + 2;
    if (std::abs(px - hx) < 14 && py > hb - 16 && py < hb) {
      if (std::abs(px - hx + 5) < 2.5 && std::abs(py - (hb - 8)) < 2.5) return r.glow.Plain(0.8);
      if (std::abs(px - hx - 6) < 2 && py > hb - 7) return r.near_hills.Plain(0.05);  // the door
      return r.near_hills.Plain(px < hx - 6 ? 0.45 : 0.3);
    }
    if (py > hb - 16 - (14 - std::abs(px - hx)) * 0.6 && py <= hb - 16 && std::abs(px - hx) < 16)
      return r.far_hills.Plain(0.25);  // the roof
    for (const auto& [tx, th] : {std::pair{30.0, 34.0}, {90.0, 26.0}, {104.0, 38.0}, {262.0, 30.0}, {284.0, 44.0}, {300.0, 28.0}}) {
      const double tb = HillLine(tx / kW + 0.9, 176, 14, 53) + 3;
      if (FirTree(px, py, tx, tb, th)) return r.near_hills.Plain(0.0);
    }
    if (py > nearl) {
      const double lit = s.material == Material::kBeam ? 0.35 : 0;
      return r.ground.At(0.05 + 0.2 * (py - nearl) / 30 + lit, x, y, d);
    }
    if (s.material == Material::kBeam) return r.beam.At(s.level, x, y, d);
    if (py > far) return r.near_hills.At(0.5 - 0.4 * (py - far) / 30, x, y, d);
    return r.sky.At(0.02 + 0.5 * py / 150, x, y, d);
  });
  Stars(p, 99, 260, r.stars, r.sky.first, r.sky.first + 10, 120, d);
  return p;
}

}  // namespace

std::vector<Artwork> Part1Art() {
  return {
      {"slide: group title", SlideTitle},
      {"slide: sunrise title", SlideSunrise},
      {"slide: copper lettering", SlideCopperTitle},
      {"slide: copper beam", SlideCopperBeam},
      {"slide: ringed planet", SlidePlanet},
  };
}

Artwork UfoArt() { return {"ufo over the valley", UfoScene}; }

}  // namespace artgen
