// The pictures of sighting.pxo.
#include <string>
#include <tuple>

#include "tools/artgen/pictures.h"
#include "tools/artgen/pictures_common.h"

namespace artgen {

void Stars(Picture& p, uint32_t seed, int count, const Ramp& ramp, int bg_first, int bg_last, int y_max,
           const Detail& d) {
  Rng rng(seed);
  const int n = d.level > Detail::kFlat ? count / 2 : count;
  auto sky = [&](int x, int y) { return p.At(x, y) >= bg_first && p.At(x, y) <= bg_last; };
  for (int i = 0; i < n; ++i) {
    const int x = rng.Below(p.width), y = rng.Below(std::max(1, y_max));
    const double b = rng.Unit();
    if (!sky(x, y)) continue;
    p.At(x, y) = ramp.Plain(0.3 + 0.7 * b * b);
    if (b > 0.93 && x > 0 && x + 1 < p.width && y > 0 && y + 1 < p.height) {
      // A bright star gets a small cross.
      for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
        if (sky(x + dx, y + dy)) p.At(x + dx, y + dy) = ramp.Plain(0.35);
      }
    }
  }
}

namespace {

// --- Image 1: the title, burning logo -------------------------------------------------------------------

Picture TitleLogo(const Detail& d) {
  constexpr uint8_t kBg = 34;
  Picture p(kW, kH, kBg);
  const Ramp face{1, 33};      // lettering: deep red .. gold .. white
  const Ramp chrome{35, 32};   // the group's name and the outlines
  const Ramp metal{67, 16};
  const Ramp glass{83, 8};
  const Ramp glow{91, 9};
  SetColor(p.palette, 0, 0, 0, 0);
  Gradient(p.palette, face, {{0, 10, 0, 4}, {0.35, 44, 8, 6}, {0.7, 63, 40, 8}, {0.9, 63, 60, 30}, {1, 63, 63, 58}});
  SetColor(p.palette, kBg, 0, 0, 0);
  Gradient(p.palette, chrome, {{0, 2, 2, 10}, {0.45, 14, 24, 46}, {0.75, 40, 50, 63}, {1, 63, 63, 63}});
  Gradient(p.palette, metal, {{0, 4, 4, 10}, {0.6, 30, 32, 42}, {1, 63, 63, 63}});
  Gradient(p.palette, glass, {{0, 0, 10, 16}, {1, 40, 63, 63}});
  Gradient(p.palette, glow, {{0, 40, 10, 10}, {1, 63, 60, 30}});

  // Where the drawing may lie: columns 36..291, rows 0..159; centre column 163.5.
  const double cx = 163.5;
  auto centred = [&](std::string_view text, double y, double scale, double stroke, double slant) {
    TextLayout l;
    l.scale = scale;
    l.stroke = stroke;
    l.slant = slant;
    l.x = cx - TextWidth(text, l) / 2 - slant * 6 * scale / 2;
    l.y = y;
    return TextShape(text, l);
  };

  const TextShape dawn = centred("DAWN", 36, 9.0, 5.0, 0.18);
  const TextShape sighting = centred("SIGHTING", 102, 5.2, 3.2, 0.18);
  const TextShape group = centred("PARALLAX ORCHID", 145, 1.9, 1.1, 0.0);

  // A small saucer over the title.
  const Saucer craft{cx + 4, 17, 30, -0.08};

  auto letter = [&](const TextShape& t, double top, double height, int x, int y) -> int {
    const LetterPixel l = Lettering(t, x + 0.5, y + 0.5, top, height, d);
    switch (l.part) {
      case LetterPart::kNone: return -1;
      case LetterPart::kShadow: return face.first;
      case LetterPart::kOutline: return chrome.Plain(0.2);
      case LetterPart::kFace: break;
    }
    // Gold at the top, red at the foot, and a bright line across: the sunrise reflected in the letters.
    double tone = 0.95 - 0.75 * l.v + 0.25 * l.light;
    const double band = std::abs(l.v - 0.42);
    if (band < 0.06) tone = std::max(tone, 0.98 - band * 4);
    return face.Plain(tone);
  };

  Paint(p, 36, 0, 291, 159, [&](int x, int y) -> int {
    const Shade s = craft.At(x + 0.5, y + 0.5);
    if (s.material != Material::kNone && s.material != Material::kBeam) {
      switch (s.material) {
        case Material::kDome: return glass.At(s.level, x, y, d);
        case Material::kLight: return glow.At(s.level, x, y, d);
        case Material::kUnderside: return metal.At(s.level * 0.6, x, y, d);
        default: return metal.At(s.level, x, y, d);
      }
    }
    int v = letter(dawn, 36 - 5, 64, x, y);
    if (v >= 0) return v;
    v = letter(sighting, 102 - 3, 38, x, y);
    if (v >= 0) return v;
    const double sd = group.Sd(x + 0.5, y + 0.5);
    if (sd <= 0) return chrome.Plain(0.95 - 0.5 * Clamp01((y - 144.0) / 13.0));
    if (sd < 1.0) return chrome.Plain(0.15);
    return -1;
  });
  // Two thin rules beside the group's name.
  for (int x = 40; x < 291; ++x) {
    if (x > group.left() - 8 && x < group.right() + 8) continue;
    p.At(x, 151) = chrome.Plain(0.6 - 0.4 * std::abs(x - cx) / 128.0);
  }
  return p;
}

// --- Image 2: the greetings font -------------------------------------------------------------------------

std::string FontCharacters() {
  // Glyphs 0..39: A..Z, '?', the digits 1..9, '.', the separator, a little saucer, '!'.
  return "ABCDEFGHIJKLMNOPQRSTUVWXYZ?123456789.~@!";
}

Picture GreetingsFont(const Detail& d) {
  constexpr uint8_t kBg = 34;
  Picture p(kW, kH, kBg);
  // The palette is not used by the show (it adds 31 and shows the ramps); ours shows the glyphs as the
  // shimmer band would: bodies 35..53 as a grey ramp.
  const Ramp body{35, 19};
  Gradient(p.palette, body, {{0, 10, 10, 14}, {1, 63, 63, 63}});
  SetColor(p.palette, kBg, 0, 0, 0);
  const std::string chars = FontCharacters();
  for (int g = 0; g < static_cast<int>(chars.size()); ++g) {
    const int gx = 10 + 20 * (g % 15), gy = 10 + 40 * (g / 15);
    TextLayout l;
    // The scroller draws glyph columns 0..17 and leaves the two screen columns behind them as they were, so
    // column 17 stays background (a stroke there would smear to the right as the text moves left): the
    // strokes stay inside columns 0..16, a little taller than wide.
    l.scale = 3.2;
    l.stretch = 1.33;
    l.stroke = 2.0;
    l.x = gx + 1.7;
    l.y = gy + 2.6;
    const TextShape shape(std::string(1, chars[static_cast<size_t>(g)]), l);
    if (chars[static_cast<size_t>(g)] == '@') {
      // The little saucer is drawn from the craft itself, not from strokes.
      const Saucer craft{gx + 8.5, gy + 17.0, 8.3, 0.0};
      Paint(p, gx, gy, gx + 16, gy + 30, [&](int x, int y) -> int {
        const Shade s = craft.At(x + 0.5, y + 0.5);
        if (s.material == Material::kNone) return -1;
        return body.Plain(s.material == Material::kLight ? 1.0 : 0.3 + 0.7 * s.level);
      });
      continue;
    }
    Paint(p, gx, gy, gx + 16, gy + 30, [&](int x, int y) -> int {
      const double sd = shape.Sd(x + 0.5, y + 0.5);
      if (sd > 0) return -1;
      // A vertical sweep through the body colours, lit along the edges: the glow band runs through it.
      double t = 1.0 - (y - gy) / 31.0;
      t = 0.15 + 0.8 * t;
      if (-sd < 1.2) t += 0.15 * shape.Light(x + 0.5, y + 0.5);
      return body.At(t, x, y, d.Flat());
    });
  }
  return p;
}

// --- Image 3: the mosaic finale --------------------------------------------------------------------------

Picture PlanetRise(const Detail& d) {
  const DawnRamps r;
  Picture p(kW, kH, 0);
  DawnPalette(p.palette, r);
  SetColor(p.palette, 255, 63, 63, 63);
  // The sun is about to rise behind the planet's upper limb: a thin lit crescent, a golden atmosphere.
  const Planet world{190, 330, 220, 0.25, -0.55, -0.8, 0.45, 7};
  const Planet moon{58, 52, 24, 0.6, -0.5, 0.3, 0.0, 3};
  const Saucer craft{102, 84, 36, -0.14};
  const double sx = 232, sy = 108;  // where the sun will appear
  PaintAll(p, [&](int x, int y) -> int {
    const double px = x + 0.5, py = y + 0.5;
    const Shade s = craft.At(px, py);
    if (s.material != Material::kNone) return SaucerColor(s, r, x, y, d);
    const double m = moon.Surface(px, py);
    if (m >= 0) return r.far_hills.At(0.08 + 0.9 * m, x, y, d);
    const double w = world.Surface(px, py);
    if (w >= 0) {
      const double limb = (std::hypot(px - world.cx, py - world.cy) - world.r) / 10 + 1;  // 1 at the edge
      const double side = Clamp01(1 - std::abs(px - sx) / 260);
      const double lit = Clamp01(w * 3 + (limb - 0.4) * side);
      if (lit > 0.08) return r.sky.At(0.45 + 0.55 * lit, x, y, d);
      // The night side: cloud bands in the planet ramp, faint.
      const double band = Fbm(px / 60, py / 9, 5, 3);
      return r.planet.At(0.12 + 0.35 * band * (1 - Clamp01((py - 110) / 90)), x, y, d);
    }
    const double out = std::hypot(px - world.cx, py - world.cy) - world.r;
    const double g = std::exp(-out / 5) * Clamp01(1.1 - std::abs(px - sx) / 220);
    const double flare = std::exp(-std::pow(std::hypot(px - sx, (py - sy) * 2.2) / 26, 2));
    const double ray = std::exp(-std::pow((py - sy) / 1.2, 2)) * std::exp(-std::abs(px - sx) / 55);
    const double light = std::max({g, flare, ray});
    if (light > 0.04) return r.sun.At(light, x, y, d);
    return -1;
  });
  Stars(p, 31, 260, Ramp{240, 16}, 0, 0, kH, d);
  // A few of the brightest stars in pure white (colour 255).
  Rng rng(5);
  for (int i = 0; i < 25; ++i) {
    const int x = rng.Below(kW), y = rng.Below(kH);
    if (p.At(x, y) == 0) p.At(x, y) = 255;
  }
  return p;
}

// --- Images 4, 17 and 20: the rotozoom pictures ---------------------------------------------------------

// The sunrise that opens the rotozoom: bands of sky, the sun on the horizon, two ranges of hills.
Picture SunriseSimple(const Detail& d) {
  const DawnRamps r;
  Picture p(kW, kH, 0);
  DawnPalette(p.palette, r);
  const Detail flat = d.Flat(1);
  PaintAll(p, [&](int x, int y) -> int {
    const double px = x + 0.5, py = y + 0.5;
    const double far = HillLine(px / kW, 142, 14, 4);
    const double nearl = HillLine(px / kW + 0.3, 168, 20, 9);
    if (py > nearl) return r.near_hills.At(0.2 + 0.5 * (py - nearl) / 60, x, y, flat);
    if (py > far) return r.far_hills.At(0.75 - 0.6 * (py - far) / 40, x, y, flat);
    const double sun = std::hypot(px - 160, py - 142) / 40;
    if (sun < 1) return r.sun.At(1 - sun * 0.6, x, y, flat);
    return r.sky.At(0.1 + 0.88 * py / 145, x, y, flat);
  });
  return p;
}

// A wall of tiles: saucers and ringed planets in cells framed by navy lines (colour 1).
Picture TilePattern(const Detail& d, int variant) {
  const DawnRamps r;
  Picture p(kW, kH, 0);
  DawnPalette(p.palette, r);
  constexpr int kCellW = 64, kCellH = 50;
  PaintAll(p, [&](int x, int y) -> int {
    const int cx = (x % 256) / kCellW, cy = y / kCellH;
    const int lx = (x % 256) % kCellW, ly = y % kCellH;
    if (lx < 2 || ly < 2) return 1;  // the frame lines, colour 1
    const bool saucer_cell = ((cx + cy + variant) & 1) == 0;
    const double px = lx + 0.5, py = ly + 0.5;
    if (saucer_cell) {
      const Saucer s{33, 26, 23, (cx - 1.5) * 0.12};
      const Shade sh = s.At(px, py);
      if (sh.material != Material::kNone) return SaucerColor(sh, r, x, y, d);
    } else {
      const Planet pl{33, 26, 13, -0.6, -0.5, 0.6, 0.6, static_cast<uint32_t>(cx * 7 + cy + 1), 2.1};
      const double back = pl.Ring(px, py, false);
      const double surf = pl.Surface(px, py);
      const double front = pl.Ring(px, py, true);
      if (front >= 0) return r.sun.At(0.15 + 0.7 * front, x, y, d);
      if (surf >= 0) return r.planet.At(0.1 + 0.9 * surf, x, y, d);
      if (back >= 0) return r.sun.At(0.1 + 0.5 * back, x, y, d);
    }
    // The cell's sky: dark at its top, dawn at its foot, shifting from cell to cell.
    const double t = 0.08 + 0.6 * ly / kCellH + 0.06 * ((cx + 2 * cy + variant) % 4);
    return r.sky.At(t, x, y, d);
  });
  Stars(p, 77 + static_cast<uint32_t>(variant), 140, r.stars, r.sky.first, r.sky.first + 8, kH, d);
  return p;
}

// The texture of the full-screen rotozoom: a dawn panorama that wraps around at 320 columns.
Picture Panorama(const Detail& d) {
  const DawnRamps r;
  Picture p(kW, kH, 0);
  DawnPalette(p.palette, r);
  const Saucer craft{96, 60, 40, 0.1, true, 150};
  PaintAll(p, [&](int x, int y) -> int {
    const double px = x + 0.5, py = y + 0.5;
    const double u = px / kW * 2 * 3.14159265;  // wraps around
    const double far = 128 - 12 * std::sin(u * 2 + 1) - 6 * std::sin(u * 5 + 2);
    const double mid = 150 - 10 * std::sin(u * 3 + 0.5) - 5 * std::sin(u * 7);
    const double nearl = 176 - 8 * std::sin(u * 4 + 2.5) - 4 * std::sin(u * 9 + 1);
    const Shade s = craft.At(px, py);
    if (s.material != Material::kNone && s.material != Material::kBeam) return SaucerColor(s, r, x, y, d);
    if (py > nearl) return r.ground.At(0.15 + 0.45 * (py - nearl) / 30, x, y, d);
    if (py > mid) return r.near_hills.At(0.35 + 0.4 * (py - mid) / 40, x, y, d);
    if (s.material == Material::kBeam) return r.beam.At(s.level, x, y, d);
    if (py > far) return r.far_hills.At(0.8 - 0.5 * (py - far) / 40, x, y, d);
    const double cloud = Clouds({{200, 52, 40, 12, 6, 2}, {262, 90, 28, 9, 5, 4}, {50, 86, 34, 9, 5, 6}}, px, py);
    if (cloud >= 0) return r.cloud.At(0.15 + 0.85 * cloud, x, y, d);
    return r.sky.At(0.05 + 0.9 * py / 130, x, y, d);
  });
  Stars(p, 19, 120, r.stars, r.sky.first, r.sky.first + 10, 60, d);
  return p;
}

// --- Images 5, 6, 7: the sliding panels (grey by value) ------------------------------------------------

// Grey landscape: the saucer over hills under a moon, for a window of the given rectangle.
int GreyScene(double px, double py, double x0, double y0, double w, double h, uint32_t seed, bool beam) {
  const double u = (px - x0) / w, v = (py - y0) / h;
  const Saucer craft{x0 + w * 0.5, y0 + h * 0.34, w * 0.36, -0.1, beam, y0 + h * 0.86};
  const Planet moon{x0 + w * 0.78, y0 + h * 0.12, w * 0.11, -0.8, -0.3, 0.4, 0, 2};
  const Shade s = craft.At(px, py);
  const double far = y0 + h * (0.70 - 0.05 * std::sin(u * 9 + seed) - 0.03 * std::sin(u * 23));
  const double nearl = y0 + h * (0.84 - 0.06 * std::sin(u * 5 + 2 * seed) - 0.02 * std::sin(u * 17));
  if (s.material != Material::kNone && s.material != Material::kBeam) {
    switch (s.material) {
      case Material::kLight: return 255;
      case Material::kDome: return static_cast<int>(100 + 150 * s.level);
      case Material::kUnderside: return static_cast<int>(30 + 90 * s.level);
      default: return static_cast<int>(40 + 215 * s.level);
    }
  }
  if (py > nearl) return static_cast<int>(20 + 40 * Clamp01((py - nearl) / (h * 0.2)));
  if (s.material == Material::kBeam) return static_cast<int>(110 + 120 * s.level);
  if (py > far) return static_cast<int>(70 - 30 * Clamp01((py - far) / (h * 0.15)));
  const double m = moon.Surface(px, py);
  if (m >= 0) return static_cast<int>(60 + 195 * m);
  return static_cast<int>(20 + 150 * Clamp01(v / 0.75));
}

// A man on a hilltop at dawn, looking at the craft through a telescope on a tripod: 120 x 170, grey.
int Observer(double px, double py) {
  const Saucer craft{34, 34, 22, -0.25};
  const Shade s = craft.At(px, py);
  if (s.material != Material::kNone && s.material != Material::kBeam) {
    return s.material == Material::kLight ? 255 : static_cast<int>(50 + 200 * s.level);
  }
  const double hill = 138 + 0.004 * (px - 80) * (px - 80) - 6 * std::sin(px / 17);
  if (py > hill) return static_cast<int>(14 + 10 * Clamp01((py - hill) / 30));
  constexpr int kFigure = 12;  // silhouettes against the bright sky
  // The man: head, body, legs; one arm to the eyepiece.
  const double fx = 86, feet = 138 + 0.004 * 36 - 6 * std::sin(86 / 17.0);
  if (SdCircle(px, py, fx, feet - 38, 4.2) < 0) return kFigure;
  if (SdBox(px, py, fx + 0.5, feet - 24, 4.5, 10) < 0) return kFigure;
  if (SdSegment(px, py, fx - 2, feet - 14, fx - 4, feet, 2.0) < 0) return kFigure;
  if (SdSegment(px, py, fx + 2.5, feet - 14, fx + 4, feet, 2.0) < 0) return kFigure;
  if (SdSegment(px, py, fx - 3, feet - 31, fx - 13, feet - 36, 1.5) < 0) return kFigure;
  // The telescope, aimed up at the craft, on its tripod.
  const double ex = fx - 15, ey = feet - 37;
  if (SdSegment(px, py, ex, ey, ex - 18, ey - 14, 2.2) < 0) return kFigure + 4;
  for (double leg : {-7.0, 0.0, 6.0})
    if (SdSegment(px, py, ex - 5, ey - 3, ex - 5 + leg, feet + 1, 0.9) < 0) return kFigure;
  // The dawn: dark at the top, bright over the hill; a thin band of cloud.
  if (std::abs(py - 104 - 3 * std::sin(px / 11)) < 2.2 && px > 20) return 150;
  return static_cast<int>(20 + 215 * std::pow(Clamp01(py / 140), 1.6));
}

// The pilot's portrait for the jelly: a grey head with large dark eyes, 150 x 170, on a starry dark.
int Alien(double px, double py) {
  const double cx = 75, cy = 74;
  // The head: an egg, wide at the brow and narrow at the chin.
  const double ry = py < cy ? 60 : 74;
  const double ny = (py - cy) / ry;
  const double rx = py < cy ? 50 : 50 * (1 - 0.62 * ny * ny);
  const double nx = (px - cx) / rx;
  const double k = nx * nx + ny * ny;
  // Shoulders and the collar of the suit.
  const double shoulders = SdEllipse(px, py, cx, 186, 72, 40);
  if (k < 1) {
    for (int side : {-1, 1}) {
      // Almond eyes tilted up at the outer corners, with a highlight.
      const double ex = cx + side * 21, ey = cy + 14;
      const double a = side * 0.42;
      const double u = (px - ex) * std::cos(a) + (py - ey) * std::sin(a);
      const double v = -(px - ex) * std::sin(a) + (py - ey) * std::cos(a);
      const double e = std::hypot(u / 17, v / 8.5);
      if (e < 1) {
        if (std::hypot(u + 5, v + 3) < 2.6) return 235;
        return static_cast<int>(6 + 18 * e * e);
      }
      if (e < 1.18) return 60;  // the lid
    }
    if (std::abs(py - (cy + 50)) < 1.2 && std::abs(px - cx) < 6) return 50;          // the mouth
    if (std::abs(py - (cy + 36)) < 1.0 && std::abs(std::abs(px - cx) - 2.5) < 1.0) return 70;  // nostrils
    const double nz = std::sqrt(1 - k);
    const double l = Clamp01(0.25 + 0.75 * (-0.45 * nx - 0.4 * ny + 0.8 * nz));
    return static_cast<int>(40 + 200 * l);
  }
  if (std::abs(px - cx) < 10 && py > cy + 60) {
    return static_cast<int>(70 + 50 * Clamp01(1 - std::abs(px - cx + 3) / 10));  // the neck
  }
  if (shoulders < 0) {
    const double collar = std::abs(SdEllipse(px, py, cx, 186, 34, 50));
    if (collar < 2) return 170;
    return static_cast<int>(30 + 40 * Clamp01((cx + 72 - px) / 144));
  }
  // A dim halo behind the head.
  const double halo = std::hypot(px - cx, py - cy);
  return static_cast<int>(8 + 40 * Clamp01(1 - halo / 110));
}

uint8_t GreyAt(int value, int x, int y, const Detail& d) {
  return Grey64().At(Clamp01(value / 255.0), x, y, d);
}

Picture SlidingPanelsA(const Detail& d) {
  Picture p(kW, kH, 0);
  Gradient(p.palette, Ramp{0, 256}, {{0, 0, 0, 0}, {1, 63, 63, 63}});
  // Left strip (44, 6) 38 x 142: a radio mast under a crescent moon. The panel slides a second copy over
  // it from columns 0..181, so the strip is the middle of a wider night: more masts on a ridge.
  auto mast = [&](double px, double py, double mx, double top, double spread, bool lattice) -> int {
    const double half = 1.5 + (py - top) * spread;
    if (py <= top || std::abs(px - mx) >= half) return -1;
    if (!lattice) return GreyAt(45, 0, 0, Detail{Detail::kFlat});
    const double l = std::fmod(py - top + std::abs(px - mx) * 2, 10.0);
    if (std::abs(std::abs(px - mx) - half) < 1.2 || l < 1.4) return GreyAt(180, 0, 0, Detail{Detail::kFlat});
    return GreyAt(30, 0, 0, Detail{Detail::kFlat});
  };
  Paint(p, 0, 6, 181, 147, [&](int x, int y) -> int {
    const double px = x + 0.5, py = y + 0.5;
    const double moon = SdCircle(px, py, 58, 20, 9), bite = SdCircle(px, py, 62, 17, 8);
    if (moon < 0 && bite > 0) return GreyAt(240, x, y, d);
    const double ridge = 134 - 10 * std::sin(px / 23.0 + 1) - 4 * std::sin(px / 7.0);
    if (py > ridge) return GreyAt(static_cast<int>(60 - 30 * (py - ridge) / 20), x, y, d.Flat());
    for (const auto& [mx, top, spread, lattice] :
         {std::tuple{63.0, 40.0, 0.09, true}, {14.0, 96.0, 0.05, false}, {128.0, 84.0, 0.06, false},
          {163.0, 104.0, 0.05, false}}) {
      const int v = mast(px, py, mx, top, spread, lattice);
      if (v >= 0) return v;
      if (std::hypot(px - mx, py - top + 2) < (lattice ? 2.5 : 1.6)) return 255;  // the beacon
    }
    return GreyAt(static_cast<int>(15 + 90 * (py - 6) / 142), x, y, d);
  });
  // Right: (164, 11) and (204, 11), each 40 x 170.
  Paint(p, 164, 11, 203, 180, [&](int x, int y) -> int {
    return GreyAt(GreyScene(x + 0.5, y + 0.5, 164, 11, 40, 170, 1, false), x, y, d);
  });
  Paint(p, 204, 11, 243, 180, [&](int x, int y) -> int {
    return GreyAt(GreyScene(x + 0.5, y + 0.5, 204, 11, 40, 170, 3, true), x, y, d);
  });
  return p;
}

Picture SlidingPanelsB(const Detail& d) {
  Picture p(kW, kH, 0);
  Gradient(p.palette, Ramp{0, 256}, {{0, 0, 0, 0}, {1, 63, 63, 63}});
  // The centre panel at (100, 15) 120 x 170; the whole picture around it is one wider scene, because the
  // slide shows the regions to the right and below it.
  PaintAll(p, [&](int x, int y) -> int {
    return GreyAt(GreyScene(x + 0.5, y + 0.5, 100, 15, 120, 170, 5, true), x, y, d);
  });
  return p;
}

Picture SlidingPanelsC(const Detail& d) {
  Picture p(kW, kH, 0);
  Gradient(p.palette, Ramp{0, 256}, {{0, 0, 0, 0}, {1, 63, 63, 63}});
  // (15, 0) 120 x 170: a ringed planet over the sea.
  Paint(p, 15, 0, 134, 169, [&](int x, int y) -> int {
    const double px = x + 0.5, py = y + 0.5;
    const Planet pl{75, 62, 30, -0.7, -0.4, 0.6, 0.7, 5, 1.9};
    const double front = pl.Ring(px, py, true), surf = pl.Surface(px, py), back = pl.Ring(px, py, false);
    if (py > 120) {
      // The sea, with the planet's light on it.
      const double wave = 0.5 + 0.5 * std::sin(py * 1.3 + std::sin(px * 0.21) * 2);
      const double path = std::exp(-std::pow((px - 75) / (8 + (py - 120) * 0.5), 2));
      return GreyAt(static_cast<int>(20 + 40 * wave * 0.5 + 170 * path * wave), x, y, d);
    }
    if (front >= 0) return GreyAt(static_cast<int>(80 + 175 * front), x, y, d);
    if (surf >= 0) return GreyAt(static_cast<int>(25 + 230 * surf), x, y, d);
    if (back >= 0) return GreyAt(static_cast<int>(50 + 120 * back), x, y, d);
    return GreyAt(static_cast<int>(8 + 60 * py / 120), x, y, d);
  });
  // (171, 0) 120 x 170: the observer on a hill, his telescope on the craft.
  Paint(p, 171, 0, 290, 169, [&](int x, int y) -> int {
    return GreyAt(Observer(x + 0.5 - 171, y + 0.5), x, y, d);
  });
  Stars(p, 45, 90, Ramp{160, 24, 4}, 0, 40, 170, d);
  return p;
}

// --- Image 8: the wave sprite ---------------------------------------------------------------------------

Picture WaveSprite(const Detail& d) {
  const DawnRamps r;
  Picture p(kW, kH, 0);
  DawnPalette(p.palette, r);
  // The sprite: columns 77..196, rows 72..191, on colour 0. Its colours are all 17 and up.
  // The craft with its light cone below it, so the ripple has a tall shape to bend.
  const Saucer craft{137, 100, 56, 0.0, true, 186};
  Paint(p, 78, 73, 195, 190, [&](int x, int y) -> int {
    const Shade s = craft.At(x + 0.5, y + 0.5);
    if (s.material == Material::kNone) return -1;
    const int c = SaucerColor(s, r, x, y, d);
    return std::max(c, 17);
  });
  return p;
}

// --- Images 9, 10, 16: the gallery (one palette) --------------------------------------------------------

struct GalleryRamps {
  uint8_t sky = 7;             // one colour, cycled by the show from grey to blue
  Ramp hills{16, 32};
  Ramp metal{48, 32};
  Ramp glass{80, 16};
  Ramp glow{96, 16};
  Ramp cloud{112, 32};
  Ramp earth{144, 32};
  Ramp water{176, 32};
  Ramp beam{208, 16};
  Ramp grey{224, 32};
};

void GalleryPalette(Palette& p, const GalleryRamps& g) {
  // Colours 0, 1, 13 and 14 also serve the emboss gallery's reliefs (deepest shadow to brightest edge);
  // none of the gallery's pictures uses 1, 13 or 14.
  SetColor(p, 0, 0, 0, 0);
  SetColor(p, 1, 0, 1, 30);
  SetColor(p, 13, 10, 18, 63);
  SetColor(p, 14, 24, 32, 63);
  SetColor(p, g.sky, 22, 22, 22);
  Gradient(p, g.hills, {{0, 2, 6, 4}, {0.5, 10, 28, 14}, {1, 36, 52, 24}});
  Gradient(p, g.metal, {{0, 3, 3, 8}, {0.5, 26, 28, 38}, {0.85, 48, 50, 58}, {1, 63, 63, 63}});
  Gradient(p, g.glass, {{0, 0, 8, 14}, {0.6, 16, 44, 56}, {1, 60, 63, 63}});
  Gradient(p, g.glow, {{0, 24, 4, 10}, {0.5, 63, 34, 14}, {1, 63, 63, 44}});
  Gradient(p, g.cloud, {{0, 18, 18, 24}, {0.6, 44, 44, 50}, {1, 63, 63, 63}});
  Gradient(p, g.earth, {{0, 6, 3, 2}, {0.5, 30, 18, 8}, {1, 56, 42, 24}});
  Gradient(p, g.water, {{0, 0, 2, 10}, {0.5, 8, 20, 44}, {1, 40, 56, 63}});
  Gradient(p, g.beam, {{0, 4, 16, 14}, {1, 40, 63, 52}});
  Gradient(p, g.grey, {{0, 0, 0, 0}, {1, 63, 63, 63}});
}

uint8_t GalleryCraft(const Shade& s, const GalleryRamps& g, int x, int y, const Detail& d) {
  switch (s.material) {
    case Material::kDome: return g.glass.At(s.level, x, y, d);
    case Material::kLight: return g.glow.At(s.level, x, y, d);
    case Material::kUnderside: return g.metal.At(s.level * 0.6, x, y, d);
    case Material::kBeam: return g.beam.At(s.level, x, y, d);
    default: return g.metal.At(s.level, x, y, d);
  }
}

// Image 9: green hills under a wide sky of colour 7, clouds, the craft over a field.
Picture GalleryHills(const Detail& d) {
  const GalleryRamps g;
  Picture p(kW, kH, g.sky);
  GalleryPalette(p.palette, g);
  const Saucer craft{210, 58, 38, -0.15, true, 160};
  PaintAll(p, [&](int x, int y) -> int {
    const double px = x + 0.5, py = y + 0.5;
    const Shade s = craft.At(px, py);
    if (s.material != Material::kNone && s.material != Material::kBeam) return GalleryCraft(s, g, x, y, d);
    const double h1 = HillLine(px / kW, 112, 14, 21);
    const double h2 = HillLine(px / kW + 0.4, 140, 18, 23);
    const double h3 = HillLine(px / kW + 0.8, 170, 12, 29);
    if (py > h3) {
      // The near field in furrows.
      const double furrow = 0.5 + 0.5 * std::sin((px - 160) / (py - 120) * 40);
      return g.earth.At(0.25 + 0.3 * furrow + 0.3 * (py - h3) / 40, x, y, d);
    }
    if (s.material == Material::kBeam) return g.beam.At(s.level, x, y, d);
    if (py > h2) return g.hills.At(0.35 + 0.45 * (py - h2) / 40 - 0.1 * Fbm(px / 9, py / 5, 3, 2), x, y, d);
    if (py > h1) return g.hills.At(0.7 - 0.35 * (py - h1) / 30, x, y, d);
    const double cl = Clouds({{60, 40, 50, 16, 7, 3}, {250, 26, 44, 13, 6, 5}, {150, 78, 30, 9, 5, 8},
                              {300, 84, 26, 8, 4, 9}},
                             px, py);
    if (cl >= 0) return g.cloud.At(cl, x, y, d);
    return -1;
  });
  return p;
}

// Image 10: a lake at night with the craft's reflection.
Picture GalleryLake(const Detail& d) {
  const GalleryRamps g;
  Picture p(kW, kH, 0);
  GalleryPalette(p.palette, g);
  const Saucer craft{120, 62, 44, 0.08};
  const Planet moon{262, 40, 20, -0.9, -0.2, 0.3, 0.3, 9};
  constexpr double kShore = 128;
  auto above = [&](double px, double py, int x, int y) -> int {
    const Shade s = craft.At(px, py);
    if (s.material != Material::kNone) return GalleryCraft(s, g, x, y, d);
    const double m = moon.Surface(px, py);
    if (m >= 0) return g.grey.At(0.2 + 0.8 * m, x, y, d);
    const double far = HillLine(px / kW + 0.2, kShore - 6, 10, 33);
    if (py > far) return g.hills.At(0.08 + 0.15 * (py - far) / 20, x, y, d);
    return g.water.At(0.05 + 0.55 * py / kShore, x, y, d);
  };
  PaintAll(p, [&](int x, int y) -> int {
    const double px = x + 0.5, py = y + 0.5;
    if (py < kShore) return above(px, py, x, y);
    // The reflection: the picture above the shore mirrored and rippled, darker.
    const double depth = py - kShore;
    const double ripple = std::sin(depth * 0.9 + std::sin(px * 0.05) * 3) * (1 + depth * 0.04);
    const double my = kShore - depth * 1.1;
    const int v = above(px + ripple, std::max(0.0, my), x, y);
    const double band = 0.5 + 0.5 * std::sin(depth * 1.7);
    if (v >= g.water.first && v < g.water.first + g.water.count)
      return g.water.At(0.05 + 0.4 * (v - g.water.first) / 31.0 + 0.08 * band, x, y, d);
    if (band < 0.25) return g.water.At(0.25, x, y, d);
    return v;
  });
  Stars(p, 61, 120, g.grey, g.water.first, g.water.first + 8, 100, d);
  return p;
}

// Image 16: the opening picture of the gallery, waved by the warp: a striped sun going down into bands
// of sky over the title. Horizontal bands are what the warp bends best, and what costs least.
Picture GalleryWarp(const Detail& d) {
  const GalleryRamps g;
  Picture p(kW, kH, 0);
  GalleryPalette(p.palette, g);
  const TextShape dawn = [] {
    TextLayout l;
    l.scale = 7.5;
    l.stroke = 3.6;
    l.slant = 0.15;
    l.x = 160 - TextWidth("DAWN", l) / 2 - 0.15 * 22;
    l.y = 120;
    return TextShape("DAWN", l);
  }();
  constexpr double kHorizon = 112;
  PaintAll(p, [&](int x, int y) -> int {
    const double px = x + 0.5, py = y + 0.5;
    const LetterPixel l = Lettering(dawn, px, py, 120, 45, d);
    switch (l.part) {
      case LetterPart::kFace: {
        const double tone = (l.v < 0.5 ? 0.95 - 0.6 * l.v : 0.2 + 0.6 * (l.v - 0.5)) + 0.3 * l.light;
        return g.metal.Plain(tone);
      }
      case LetterPart::kOutline: return g.metal.Plain(0.02);
      case LetterPart::kShadow: return 0;
      case LetterPart::kNone: break;
    }
    if (py < kHorizon) {
      const double rr = std::hypot(px - 160, py - kHorizon);
      // The sun, cut by dark bars that widen towards the horizon.
      if (rr < 58) {
        const double up = kHorizon - py;
        const double bar = std::fmod(up, 9.0);
        if (up < 40 && bar < (40 - up) / 7) return g.water.Plain(0.12 + 0.3 * py / kHorizon);
        return g.glow.Plain(0.55 + 0.45 * Clamp01(up / 58));
      }
      return g.water.Plain(0.05 + 0.5 * py / kHorizon);  // the sky: one tone per row
    }
    // The sea under the title: bands that brighten away from the horizon, the sun's path broken up.
    const double down = py - kHorizon;
    if (std::abs(px - 160) < 50 - down * 0.3 && std::fmod(down, 6.0) < 2.5) return g.glow.Plain(0.5 - down / 200);
    return g.water.Plain(0.35 - 0.3 * down / 88 + (std::fmod(down, 8.0) < 1 ? 0.1 : 0));
  });
  return p;
}

// --- Images 11..15: the relief pictures (value / 16 is the height) --------------------------------------
//
// The gallery shows a relief as about 7 plus half the fall of the height towards the lower right pixel,
// with only 16 heights: a shape shows its depth where its surface slopes, by about two to ten heights a
// pixel. Its palette makes rises of two to four towards the lower right dark (a slope facing the upper
// left, in shadow) and falls of six to twelve bright (an edge facing the lower right, lit), while a
// single height hardly shows and rises of six to eight are no darker than the flat ground; sixteen
// heights last a bright slope two pixels. So the shapes here are raised with a wide, gentle bevel on
// their upper-left edges (a soft shadow) and a sheer lower-right edge (a lit line); the letters' tops are
// fluted; domes and spheres shade by their own curvature, hills have a bevel along their ridges. Heights
// stay below 12 where they can (a byte under C0h costs one byte in a run of one), and simpler levels of
// detail narrow the bevels, which costs fewer bytes.

// A height picture: 16 levels at a stride of 16.
uint8_t Height(double h) { return Ramp{0, 16, 16}.Plain(h); }

constexpr double kGround = 1 / 15.0;  // the flat ground: height 1
constexpr double kFace = 11 / 15.0;   // the top of a raised shape: height 11

// The bevel widths of raised shapes at a level of detail, in pixels: the shadowed side, the lit side.
struct Bevel {
  double shadow, lit;
};
Bevel BevelAt(const Detail& d) {
  static constexpr Bevel kBevels[] = {{5, 0.5}, {4.5, 0.5}, {4, 0.5}, {3.5, 0.5}, {3, 0.5}, {2.5, 0.5}, {2, 0.5}};
  return kBevels[std::min<size_t>(static_cast<size_t>(d.level), std::size(kBevels) - 1)];
}

// The height at a point of a raised shape, from its signed distance sd (negative inside) and the outward
// direction (nx, ny) of its edge: low outside, high inside, and between them a linear bevel as wide as
// the edge's side asks (upper left: shadow, lower right: lit), as steep for every step.
double Raised(double sd, double nx, double ny, double low, double high, const Bevel& b) {
  const double k = Clamp01((nx + ny) / std::sqrt(2.0) * 0.5 + 0.5);  // 0 facing the upper left, 1 the lower right
  // A lower step gets a narrower bevel: the same slope, so the same shade.
  const double w = Mix(b.shadow, b.lit, k) * std::max(0.2, (high - low) / (kFace - kGround));
  return Mix(low, high, Clamp01(-sd / w));
}

// The outward direction of a distance field at a point, from its differences.
template <class F>
std::pair<double, double> Outward(F sd, double x, double y) {
  const double nx = sd(x + 0.5, y) - sd(x - 0.5, y), ny = sd(x, y + 0.5) - sd(x, y - 0.5);
  const double n = std::hypot(nx, ny);
  return n > 1e-9 ? std::pair{nx / n, ny / n} : std::pair{0.0, 0.0};
}

// Small raised stars on the ground of a relief, each a little cone.
double ReliefStar(int x, int y, uint32_t seed, const Detail& d) {
  if (d.level >= 8) return kGround;
  // One star in a cell of 14 x 14 pixels at most, where the noise says so.
  const int cx = x / 14, cy = y / 14;
  const double r = ValueNoise(cx * 3.1 + 0.5, cy * 3.1 + 0.5, seed);
  if (r < 0.62) return kGround;
  const double sx = cx * 14 + 3 + 8 * ValueNoise(cx + 0.3, cy + 0.7, seed + 1);
  const double sy = cy * 14 + 3 + 8 * ValueNoise(cx + 0.7, cy + 0.3, seed + 2);
  const double dist = std::hypot(x + 0.5 - sx, y + 0.5 - sy);
  return dist < 2.2 ? Mix(7 / 15.0, kGround, dist / 2.2) : kGround;
}

void ReliefText(Picture& p, std::string_view text, int x0, int y0, int w, int h, double stroke, const Detail& d) {
  TextLayout l;
  l.scale = std::min((w - 2 * stroke - 4) / (text.size() * 5.0 - 1), (h - 2 * stroke - 4) / 6.0);
  l.stroke = stroke;
  l.x = x0 + w / 2.0 - TextWidth(text, l) / 2;
  l.y = y0 + h / 2.0 - 3 * l.scale;
  const TextShape t(text, l);
  const Bevel b = BevelAt(d);
  const auto sd = [&](double px, double py) { return t.Sd(px, py); };
  Paint(p, x0, y0, x0 + w - 1, y0 + h - 1, [&](int x, int y) -> int {
    const double px = x + 0.5, py = y + 0.5;
    const double here = sd(px, py);
    if (here > 0.5) return -1;  // the ground as painted
    const auto [nx, ny] = Outward(sd, px, py);
    double height = Raised(here, nx, ny, kGround, kFace, b);
    // The top of the letters is fluted: every fourth row two heights lower, a dark line across it.
    if (height >= kFace && y % 4 == 0) height -= 2 / 15.0;
    return Height(height);
  });
}

// The ground of a relief: flat, with stars.
void ReliefGround(Picture& p, int x0, int y0, int w, int h, uint32_t seed, const Detail& d) {
  Paint(p, x0, y0, x0 + w - 1, y0 + h - 1, [&](int x, int y) -> int { return Height(ReliefStar(x, y, seed, d)); });
}

// A saucer as raised shapes: a flat lens-shaped hull with a row of lights along its middle, and a glass
// dome standing higher on it (its top costs two bytes a pixel, but it is small).
void ReliefSaucer(Picture& p, int x0, int y0, int w, int h, const Detail& d) {
  const double cx = x0 + w / 2.0, cy = y0 + h * 0.58;
  const double rx = w * 0.42, ry = h * 0.16;                       // the hull
  const double dcy = cy - ry * 0.4, drx = w * 0.15, dry = w * 0.13;  // the dome
  const Bevel b = BevelAt(d);
  const auto hull = [&](double px, double py) { return SdEllipse(px, py, cx, cy, rx, ry); };
  const auto dome = [&](double px, double py) { return SdEllipse(px, py, cx, dcy, drx, dry); };
  Paint(p, x0, y0, x0 + w - 1, y0 + h - 1, [&](int x, int y) -> int {
    const double px = x + 0.5, py = y + 0.5;
    double height = -1;  // outside the saucer the ground stays as it is
    if (const double sd = hull(px, py); sd < 0.5) {
      const auto [nx, ny] = Outward(hull, px, py);
      height = Raised(sd, nx, ny, kGround, 8 / 15.0, b);
      // The lights: small bumps in a row across the hull's middle.
      const double lx = std::fmod(std::abs(px - cx) + 4, 12.0) - 6;
      if (d.level <= 4 && std::abs(lx) < 2 && std::abs(py - cy) < 2 && sd < -3) height = 11 / 15.0;
    }
    if (const double sd = dome(px, py); sd < 0.5 && py < cy) {
      const auto [nx, ny] = Outward(dome, px, py);
      height = std::max(height, Raised(sd, nx, ny, 8 / 15.0, 14 / 15.0, b));
    }
    return height < 0 ? -1 : Height(height);
  });
}

// A ringed planet: a raised disc whose top bulges like a sphere, the ring a raised band in front of it
// and a lower one behind.
void ReliefPlanet(Picture& p, int x0, int y0, int w, int h, const Detail& d) {
  const Planet pl{x0 + w / 2.0, y0 + h / 2.0, h * 0.3, 0, 0, 1, 0, 3, 2.0};
  const Bevel b = BevelAt(d);
  const auto disc = [&](double px, double py) { return SdCircle(px, py, pl.cx, pl.cy, pl.r); };
  Paint(p, x0, y0, x0 + w - 1, y0 + h - 1, [&](int x, int y) -> int {
    const double px = x + 0.5, py = y + 0.5;
    if (pl.Ring(px, py, true) >= 0) return Height(9 / 15.0);
    if (const double sd = disc(px, py); sd < 0.5) {
      const auto [nx, ny] = Outward(disc, px, py);
      const double dx = (px - pl.cx) / pl.r, dy = (py - pl.cy) / pl.r;
      const double bulge = 4 / 15.0 * std::sqrt(std::max(0.0, 1 - dx * dx - dy * dy));
      return Height(Raised(sd, nx, ny, kGround, 7 / 15.0, b) + (sd < 0 ? bulge : 0));
    }
    if (pl.Ring(px, py, false) >= 0) return Height(6 / 15.0);
    return Height(ReliefStar(x, y, 23, d));
  });
}

// Two ranges of hills, the near one higher, each with a bevel along its ridge; the near range is
// ploughed in furrows (a row six heights lower every four rows, a lit line above each; it costs no
// bytes: rows stay runs), and a moon stands as a low dome.
void ReliefHills(Picture& p, int x0, int y0, int w, int h, uint32_t seed, const Detail& d) {
  const Bevel b = BevelAt(d);
  Paint(p, x0, y0, x0 + w - 1, y0 + h - 1, [&](int x, int y) -> int {
    const double px = x + 0.5, py = y + 0.5;
    const double u = (px - x0) / w;
    const double far = y0 + h * (0.5 - 0.28 * std::abs(std::sin(u * 7 + seed)) - 0.05 * std::sin(u * 29));
    const double nearl = y0 + h * (0.78 - 0.1 * std::sin(u * 4 + 2 * seed));
    const double mx = x0 + w * 0.8, my = y0 + h * 0.2, mr = h * 0.12;
    const double k = ((px - mx) * (px - mx) + (py - my) * (py - my)) / (mr * mr);
    double height = k < 1 ? kGround + (9 / 15.0 - kGround) * std::sqrt(1 - k) : ReliefStar(x, y, seed, d);
    if (py > far) height = Raised(far - py, 0, -1, kGround, 6 / 15.0, b);
    if (py > nearl) {
      height = Raised(nearl - py, 0, -1, 6 / 15.0, kFace, b);
      if (d.level <= 6 && py > nearl + 6 && y % 4 == 0) height -= 6 / 15.0;
    }
    return Height(height);
  });
}

Picture Relief11(const Detail& d) {
  Picture p(kW, kH, Height(kGround));
  Gradient(p.palette, Ramp{0, 256}, {{0, 0, 0, 0}, {1, 63, 63, 63}});
  ReliefText(p, "PARALLAX", 40, 4, 228, 91, 6, d);
  Paint(p, 0, 100, kW - 1, kH - 1, [](int, int) { return 0; });
  return p;
}

Picture Relief12(const Detail& d) {
  Picture p(kW, kH, Height(kGround));
  Gradient(p.palette, Ramp{0, 256}, {{0, 0, 0, 0}, {1, 63, 63, 63}});
  ReliefGround(p, 70, 10, 150, 79, 17, d);
  ReliefSaucer(p, 70, 10, 150, 79, d);
  ReliefText(p, "ORCHID", 70, 110, 170, 79, 4.5, d);
  return p;
}

Picture Relief13(const Detail& d) {
  Picture p(kW, kH, Height(kGround));
  Gradient(p.palette, Ramp{0, 256}, {{0, 0, 0, 0}, {1, 63, 63, 63}});
  ReliefPlanet(p, 70, 10, 150, 79, d);
  ReliefText(p, "DAWN", 35, 110, 230, 79, 6, d);
  return p;
}

Picture Relief14(const Detail& d) {
  Picture p(kW, kH, Height(kGround));
  Gradient(p.palette, Ramp{0, 256}, {{0, 0, 0, 0}, {1, 63, 63, 63}});
  ReliefHills(p, 0, 0, kW, 100, 2, d);
  ReliefText(p, "SIGHTING", 35, 110, 230, 79, 4.5, d);
  return p;
}

Picture Relief15(const Detail& d) {
  Picture p(kW, kH, Height(kGround));
  Gradient(p.palette, Ramp{0, 256}, {{0, 0, 0, 0}, {1, 63, 63, 63}});
  ReliefHills(p, 0, 0, kW, 100, 5, d);
  ReliefSaucer(p, 40, 0, 110, 50, d);
  ReliefText(p, "PXO 1994", 20, 104, 280, 92, 6, d);
  return p;
}

// --- Image 18: the plasma's picture (only the low six bits count) --------------------------------------

Picture PlasmaPicture(const Detail&) {
  Picture p(kW, kH, 0);
  Gradient(p.palette, Ramp{0, 64}, {{0, 0, 0, 0}, {1, 63, 63, 63}});
  const Saucer craft{70, 56, 52, -0.1};
  TextLayout l;
  l.scale = 5;
  l.stroke = 3;
  l.x = 70 - TextWidth("PXO", l) / 2;
  l.y = 96;
  const TextShape letters("PXO", l);
  // Values 0, 16, 32 and 48 move the plasma's colours by a quarter of its cycle each: the saucer shows in
  // the opposite colours, its dome and lights a quarter further on.
  Paint(p, 0, 0, 140, 139, [&](int x, int y) -> int {
    const double px = x + 0.5, py = y + 0.5;
    const double ring = std::abs(std::hypot(px - 70.5, py - 70) - 66);
    if (ring < 2.5) return 16;
    // Every shape has an edge of its own value, so it shows wherever the plasma stands.
    const double sd = letters.Sd(px, py);
    if (sd < 0) return 32;
    if (sd < 1.6) return 8;
    const Shade s = craft.At(px, py);
    switch (s.material) {
      case Material::kDome: return 48;
      case Material::kLight: return 16;
      case Material::kNone: {
        const Shade around = craft.At(px - 1.2, py - 1.2);
        return around.material != Material::kNone ? 8 : 0;
      }
      default: return 32;
    }
  });
  return p;
}

// --- Image 19: the jelly picture and its caption (grey by value) ---------------------------------------

Picture JellyPicture(const Detail& d) {
  Picture p(kW, kH, 0);
  Gradient(p.palette, Ramp{0, 256}, {{0, 0, 0, 0}, {1, 63, 63, 63}});
  Paint(p, 0, 0, 149, 169, [&](int x, int y) -> int { return GreyAt(Alien(x + 0.5, y + 0.5), x, y, d); });
  Stars(p, 71, 60, Ramp{120, 30, 4}, 8, 24, 170, d);
  // Caption rows 180..198; the show puts column c at screen column 75 + c, so column 80 sits under the
  // middle of the picture.
  TextLayout l;
  l.scale = 1.9;
  l.stroke = 1.1;
  l.stretch = 1.25;
  l.x = 80 - TextWidth("WE COME IN PEACE", l) / 2;
  l.y = 181.5;
  const TextShape caption("WE COME IN PEACE", l);
  Paint(p, 0, 180, 244, 198, [&](int x, int y) -> int {
    const double sd = caption.Sd(x + 0.5, y + 0.5);
    if (sd < 0) return GreyAt(static_cast<int>(255 - 90 * (y - 182) / 15.0), x, y, Detail{Detail::kFlat});
    if (sd < 1.2) return GreyAt(60, x, y, Detail{Detail::kFlat});
    return 0;
  });
  return p;
}

}  // namespace

std::vector<Artwork> SightingArt() {
  return {
      {"title logo", TitleLogo},
      {"greetings font", GreetingsFont},
      {"planet rise (mosaic finale)", PlanetRise},
      {"tile wall (rotozoom texture)", [](const Detail& d) { return TilePattern(d, 0); }},
      {"mast and sky columns (grey)", SlidingPanelsA},
      {"saucer over hills (grey)", SlidingPanelsB},
      {"ringed planet / the observer (grey)", SlidingPanelsC},
      {"saucer sprite", WaveSprite},
      {"green hills, sky colour 7", GalleryHills},
      {"lake at night", GalleryLake},
      {"relief PARALLAX", Relief11},
      {"relief saucer / ORCHID", Relief12},
      {"relief planet / DAWN", Relief13},
      {"relief hills / SIGHTING", Relief14},
      {"relief hills and saucer / PXO 1994", Relief15},
      {"striped sun over DAWN (warp)", GalleryWarp},
      {"sunrise (opening zoom)", SunriseSimple},
      {"plasma picture", PlasmaPicture},
      {"the pilot, WE COME IN PEACE (grey)", JellyPicture},
      {"dawn panorama (texture)", Panorama},
  };
}

}  // namespace artgen
