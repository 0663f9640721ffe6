// iconpaint: paints the menu icons of both programs with the art generator's kit and writes them as PNG.
//
//   iconpaint DIR SIZE...
//
// Writes DIR/<size>x<size>/apps/<name>.png for every size given (in pixels, 8 to 1024) and both programs, the layout of an
// icon theme's hicolor tree. Each icon is drawn from shapes given as signed distances in a unit square
// and sampled 4x4 times per pixel, so that every size is drawn for itself rather than scaled down. The
// files are RGBA, transparent outside the rounded square. Every file is written under a temporary name and
// renamed when complete.
#include <png.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/artgen/paint.h"

namespace {

namespace fs = std::filesystem;
using artgen::Clamp01;
using artgen::Mix;
using artgen::Smooth;

constexpr int kSamples = 4;  // per pixel and axis

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;  // 0..1, not premultiplied
};

// Paints one layer over another: colour c with coverage a.
Rgba Over(const Rgba& under, const Rgba& c, double a) {
  return {Mix(under.r, c.r, a), Mix(under.g, c.g, a), Mix(under.b, c.b, a), Mix(under.a, 1.0, a)};
}

// Coverage of a shape at signed distance d (units), softened over about one sample.
double Cover(double d, double soft) { return Clamp01(0.5 - d / soft); }

double SdRoundBox(double x, double y, double cx, double cy, double hw, double hh, double r) {
  const double qx = std::abs(x - cx) - hw + r, qy = std::abs(y - cy) - hh + r;
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - r;
}

// The tile both icons sit on: a rounded square over most of the canvas.
constexpr double kTileHalf = 0.46, kTileRadius = 0.1;

// The demo: a dawn sky over dark hills, the sun rising behind them, and a saucer with its beam.
Rgba DawnSighting(double x, double y, double soft) {
  const double tile = SdRoundBox(x, y, 0.5, 0.5, kTileHalf, kTileHalf, kTileRadius);
  if (tile > soft) return {};
  const double t = Clamp01((y - 0.04) / 0.62);  // 0 at the top, 1 at the horizon
  Rgba c{Mix(0.08, 0.98, t * t), Mix(0.07, 0.55, t * t * t), Mix(0.32, 0.25, t), 1};
  // The sun: a disc half behind the hills, with a glow around it.
  const double sun = artgen::SdCircle(x, y, 0.62, 0.66, 0.17);
  c = Over(c, {1.0, 0.86, 0.42, 1}, 0.5 * Smooth(0.18, 0.0, sun));
  c = Over(c, {1.0, 0.93, 0.62, 1}, Cover(sun, soft));
  // Two hill lines, the far one lighter.
  const double far = 0.7 + 0.05 * std::sin(x * 7.0 + 1.0) + 0.03 * std::sin(x * 13.0);
  c = Over(c, {0.36, 0.16, 0.30, 1}, Cover(far - y, soft));
  const double near = 0.8 + 0.06 * std::sin(x * 5.0 + 2.6);
  c = Over(c, {0.12, 0.06, 0.16, 1}, Cover(near - y, soft));
  // The beam under the saucer: a soft cone down to the near hill.
  const double beam_half = 0.04 + (y - 0.36) * 0.28;
  if (y > 0.36) {
    const double d = std::abs(x - 0.36) - beam_half;
    c = Over(c, {0.75, 1.0, 0.85, 1}, 0.45 * Cover(d, soft * 2) * Smooth(near + 0.02, 0.36, y));
  }
  // The saucer: a dome on a flat lens, a rim light on the dome.
  const double lens = artgen::SdEllipse(x, y, 0.36, 0.34, 0.2, 0.055);
  const double dome = std::max(artgen::SdCircle(x, y, 0.36, 0.32, 0.085), y - 0.32);
  c = Over(c, {0.55, 0.85, 0.95, 1}, Cover(dome, soft));
  c = Over(c, {0.85, 0.97, 1.0, 1}, Cover(std::max(dome + 0.02, -(x - 0.34)), soft) * 0.7);
  c = Over(c, {0.72, 0.74, 0.80, 1}, Cover(lens, soft));
  c = Over(c, {0.30, 0.31, 0.38, 1}, Cover(std::max(lens, 0.34 - y), soft));
  for (int i = -1; i <= 1; ++i) {
    c = Over(c, {1.0, 0.95, 0.4, 1}, Cover(artgen::SdCircle(x, y, 0.36 + i * 0.09, 0.345, 0.016), soft));
  }
  // The tile's edge: a thin dark rim.
  c = Over(c, {0.05, 0.04, 0.10, 1}, Cover(std::abs(tile + 0.006) - 0.006, soft));
  c.a = Cover(tile, soft);
  return c;
}

// The viewer: a blue text screen with its title bar, the letters NFO in a box, and lines of text.
Rgba InfoViewer(double x, double y, double soft, const artgen::TextShape& letters, double letter_scale) {
  const double tile = SdRoundBox(x, y, 0.5, 0.5, kTileHalf, kTileHalf, kTileRadius);
  if (tile > soft) return {};
  Rgba c{0.0, 0.0, 0.55, 1};
  // Title bar at the top, cyan, and a status bar at the bottom, grey.
  c = Over(c, {0.0, 0.67, 0.67, 1}, Cover(SdRoundBox(x, y, 0.5, 0.14, 0.46, 0.1, 0.0), soft));
  c = Over(c, {0.67, 0.67, 0.67, 1}, Cover(SdRoundBox(x, y, 0.5, 0.9, 0.46, 0.06, 0.0), soft));
  // The letters, yellow with a dark shadow, on the title bar's lower half and the screen below it.
  const double d = letters.Sd(x * letter_scale, y * letter_scale) / letter_scale;
  const double shadow = letters.Sd((x - 0.015) * letter_scale, (y - 0.015) * letter_scale) / letter_scale;
  c = Over(c, {0.0, 0.0, 0.2, 1}, Cover(shadow, soft));
  c = Over(c, {1.0, 1.0, 0.33, 1}, Cover(d, soft));
  // Lines of text as grey dashes of words, below the letters.
  artgen::Rng rng(1994);
  for (int line = 0; line < 3; ++line) {
    const double ly = 0.64 + line * 0.075;
    double lx = 0.12;
    while (lx < 0.86) {
      const double w = 0.05 + 0.1 * rng.Unit();
      const double right = std::min(lx + w, 0.88);
      const double box = SdRoundBox(x, y, (lx + right) / 2, ly, (right - lx) / 2, 0.018, 0.0);
      c = Over(c, {0.67, 0.67, 0.67, 1}, Cover(box, soft));
      lx = right + 0.04;
    }
  }
  c = Over(c, {0.0, 0.0, 0.15, 1}, Cover(std::abs(tile + 0.006) - 0.006, soft));
  c.a = Cover(tile, soft);
  return c;
}

using Painter = std::function<Rgba(double, double, double)>;

std::vector<uint8_t> Paint(int size, const Painter& paint) {
  std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
  const double soft = 1.0 / (size * kSamples);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      // Colours are averaged weighted by their coverage, so that edges do not darken.
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Rgba c = paint((px + (sx + 0.5) / kSamples) / size, (py + (sy + 0.5) / kSamples) / size, soft);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      uint8_t* out = &rgba[(static_cast<size_t>(py) * size + px) * 4];
      const auto byte = [](double v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255)); };
      out[0] = a > 0 ? byte(r / a) : 0;
      out[1] = a > 0 ? byte(g / a) : 0;
      out[2] = a > 0 ? byte(b / a) : 0;
      out[3] = byte(a / (kSamples * kSamples));
    }
  }
  return rgba;
}

// libpng reports an error by a long jump back here: false.
bool Encode(png_structp png, png_infop info, FILE* f, int size, const std::vector<uint8_t>& rgba) {
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) png_write_row(png, &rgba[static_cast<size_t>(y) * size * 4]);
  png_write_end(png, nullptr);
  return true;
}

bool WritePng(const fs::path& path, int size, const std::vector<uint8_t>& rgba) {
  const fs::path part = fs::path(path).concat(".part");
  FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "iconpaint: cannot write %s: %s\n", part.c_str(), std::strerror(errno));
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = png && info && Encode(png, info, f, size, rgba);
  png_destroy_write_struct(&png, &info);
  ok = std::fclose(f) == 0 && ok;
  std::error_code ec;
  if (ok) fs::rename(part, path, ec);
  if (!ok || ec) {
    std::fprintf(stderr, "iconpaint: cannot write %s\n", path.c_str());
    fs::remove(part, ec);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: iconpaint DIR SIZE...\n");
    return 2;
  }
  const fs::path dir = argv[1];
  std::vector<int> sizes;
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (end == argv[i] || *end != '\0' || size < 8 || size > 1024) {
      std::fprintf(stderr, "iconpaint: bad size '%s' (8 to 1024 pixels)\n", argv[i]);
      return 2;
    }
    sizes.push_back(static_cast<int>(size));
  }
  // The letters on a grid of 1000 units to the icon's side, centred in the screen's upper half.
  constexpr double kLetterScale = 1000;
  artgen::TextLayout layout;
  layout.scale = 40;
  layout.stroke = 22;
  layout.stretch = 1.2;
  const double width = artgen::TextWidth("NFO", layout);
  layout.x = (kLetterScale - width) / 2 + layout.scale * 0.5;
  layout.y = 270;
  const artgen::TextShape letters("NFO", layout);

  const std::array<std::pair<const char*, Painter>, 2> icons = {{
      {"dawnsight", DawnSighting},
      {"pxo94nfo", [&](double x, double y, double soft) { return InfoViewer(x, y, soft, letters, kLetterScale); }},
  }};
  for (const int size : sizes) {
    const fs::path apps = dir / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
    std::error_code ec;
    fs::create_directories(apps, ec);
    if (ec) {
      std::fprintf(stderr, "iconpaint: cannot make %s: %s\n", apps.c_str(), ec.message().c_str());
      return 1;
    }
    for (const auto& [name, paint] : icons) {
      if (!WritePng(apps / (std::string(name) + ".png"), size, Paint(size, paint))) return 1;
    }
  }
  return 0;
}
