/*
 * Turns numbers into palette indices and shapes into signed distances, the base on which pictures
 * are painted pixel by pixel. Gradient fills the palette entries of a ramp, and Ramp::At later
 * picks one of them for a brightness and a pixel position. The Sd functions give a distance that
 * is negative inside a shape and positive outside it. Lettering builds on them: TextShape breaks a
 * string into line segments once, then measures each queried point against those segments.
 */
#include "tools/artgen/paint.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace artgen {

// Quantises t to the number of shades the detail level allows, then spreads those shades over the
// whole ramp, so fewer steps still reach both its ends.
uint8_t Ramp::At(double t, int x, int y, const Detail& d) const {
  t = Clamp01(t);
  const int steps = std::min(count, d.Steps(count));
  double k = t * (steps - 1);
  // The Bayer value less one half averages zero over a 4x4 tile, so dithering keeps the mean
  // brightness. With an amount of 1 and k = 1.5, half the pixels round to 1 and half to 2.
  k += (Bayer(x, y) - 0.5) * d.DitherAmount();
  int ki = static_cast<int>(std::floor(k + 0.5));
  ki = std::clamp(ki, 0, steps - 1);
  // Maps step ki to the nearest ramp entry in integer arithmetic: with count 16 and steps 4, ki 0,
  // 1, 2, 3 give 0, 5, 10, 15. A single step would divide by zero, hence the test.
  const int offset = steps > 1 ? (ki * (count - 1) + (steps - 1) / 2) / (steps - 1) : 0;
  return static_cast<uint8_t>(first + offset * stride);
}

uint8_t Ramp::Plain(double t) const {
  const int k = static_cast<int>(std::floor(Clamp01(t) * (count - 1) + 0.5));
  return static_cast<uint8_t>(first + k * stride);
}

void SetColor(Palette& p, int index, double r, double g, double b) {
  // Components are held to 0..63, the six-bit range of the VGA palette, so mixed colours may
  // overshoot without wrapping.
  auto c = [](double v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(v)), 0, 63)); };
  p[static_cast<size_t>(index)] = Rgb{c(r), c(g), c(b)};
}

// Needs at least one stop, in ascending order of position. Entries before the first stop or after
// the last take that stop's colour, because u is clamped.
void Gradient(Palette& p, const Ramp& ramp, std::initializer_list<Stop> stops) {
  std::vector<Stop> s(stops);
  for (int i = 0; i < ramp.count; ++i) {
    const double t = ramp.count > 1 ? static_cast<double>(i) / (ramp.count - 1) : 0.0;
    // The search ends at the last pair of stops, so k + 1 stays valid; a lone stop is paired with
    // itself and u becomes 0.
    size_t k = 0;
    while (k + 2 < s.size() && t > s[k + 1].at) ++k;
    const Stop& a = s[k];
    const Stop& b = s[std::min(k + 1, s.size() - 1)];
    const double u = b.at > a.at ? Clamp01((t - a.at) / (b.at - a.at)) : 0.0;
    SetColor(p, ramp.first + i * ramp.stride, Mix(a.r, b.r, u), Mix(a.g, b.g, u), Mix(a.b, b.b, u));
  }
}

double Bayer(int x, int y) {
  static constexpr int kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // Masking with 3 repeats the matrix every four pixels; adding a half keeps results within 1/32
  // to 31/32, centred on 0.5.
  return (kMatrix[y & 3][x & 3] + 0.5) / 16.0;
}

double SdCircle(double x, double y, double cx, double cy, double r) { return std::hypot(x - cx, y - cy) - r; }

double SdEllipse(double x, double y, double cx, double cy, double rx, double ry) {
  // A scaled circle: exact on the axes, close enough elsewhere for shapes a few pixels wide.
  const double dx = (x - cx) / rx, dy = (y - cy) / ry;
  const double k = std::hypot(dx, dy);
  const double g = std::hypot(dx / rx, dy / ry);
  // Divides k - 1 by the length of k's gradient, g / k, to turn a scaled radius into pixels. For
  // rx 10 and a point 12 to the right of the centre, 0.2 * 1.2 / 0.12 = 2. At the centre g is 0,
  // so the smaller radius is used.
  return g > 0 ? (k - 1) * k / g : -std::min(rx, ry);
}

double SdBox(double x, double y, double cx, double cy, double hw, double hh) {
  const double qx = std::abs(x - cx) - hw, qy = std::abs(y - cy) - hh;
  // The first term counts only outside the box, the second only inside. A point 3 and 4 beyond a
  // corner is 5 away; the centre of a box with half sizes 4 and 2 gives -2.
  return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0);
}

double SdSegment(double x, double y, double ax, double ay, double bx, double by, double r) {
  const double px = x - ax, py = y - ay, dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  // Clamping the projection to the segment gives round caps of radius r; a segment of zero length
  // becomes a disc, which the dots in glyphs rely on.
  const double h = len2 > 0 ? Clamp01((px * dx + py * dy) / len2) : 0.0;
  return std::hypot(px - dx * h, py - dy * h) - r;
}

namespace {

double Hash(int x, int y, uint32_t seed) {
  // Unsigned arithmetic lets the products wrap and accepts negative cell coordinates; the low 24
  // bits then give a value from 0 up to but not including 1.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return (h & 0xFFFFFF) / 16777216.0;
}

}  // namespace

double ValueNoise(double x, double y, uint32_t seed) {
  // Floor, unlike a plain cast, keeps fx and fy in 0..1 for negative coordinates too, so the noise
  // has no seam at zero.
  const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
  const double fx = x - ix, fy = y - iy;
  const double ux = fx * fx * (3 - 2 * fx), uy = fy * fy * (3 - 2 * fy);
  const double a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
  const double c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
  return Mix(Mix(a, b, ux), Mix(c, d, ux), uy);
}

// Dividing by the summed weights (0.875 for three octaves) keeps the result in the range of one
// octave. Octaves must be at least 1, or this is 0 / 0.
double Fbm(double x, double y, uint32_t seed, int octaves) {
  double sum = 0, amp = 0.5, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * ValueNoise(x, y, seed + static_cast<uint32_t>(o) * 101u);
    norm += amp;
    amp *= 0.5;
    // A factor slightly off 2 keeps the grids of successive octaves from lining up away from the
    // origin.
    x *= 2.03;
    y *= 2.03;
  }
  return sum / norm;
}

double HillLine(double x, double base, double amplitude, uint32_t seed) {
  const double s = seed * 0.7137;
  const double v = 0.55 * std::sin(x * 5.1 + s) + 0.3 * std::sin(x * 11.7 + 2.1 * s) +
                   0.15 * std::sin(x * 23.3 + 3.7 * s) + 0.25 * (Fbm(x * 6, s, seed, 3) - 0.5);
  // The sine weights add up to 1 and the noise adds at most 0.125, so the line stays within 1.125
  // amplitudes of base; positive v gives a smaller y.
  return base - amplitude * v;
}

// --- Lettering ---------------------------------------------------------------------------------------

namespace {

// Polylines separated by '|', points "x,y" separated by spaces; a polyline of one point is a dot.
const char* GlyphStrokes(char c) {
  // Points lie on a grid 4 wide and 6 high with y growing downwards: 'L' runs down the left side,
  // then right along the bottom.
  switch (c) {
    case 'A': return "0,6 0,2 2,0 4,2 4,6|0,4 4,4";
    case 'B': return "0,0 0,6 3,6 4,5 4,4 3,3 0,3|0,0 3,0 4,1 4,2 3,3";
    case 'C': return "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5";
    case 'D': return "0,0 0,6 2,6 4,4 4,2 2,0 0,0";
    case 'E': return "4,0 0,0 0,6 4,6|0,3 3,3";
    case 'F': return "4,0 0,0 0,6|0,3 3,3";
    case 'G': return "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,3 2,3";
    case 'H': return "0,0 0,6|4,0 4,6|0,3 4,3";
    case 'I': return "1,0 3,0|2,0 2,6|1,6 3,6";
    case 'J': return "4,0 4,5 3,6 1,6 0,5";
    case 'K': return "0,0 0,6|4,0 0,4|1.3,3 4,6";
    case 'L': return "0,0 0,6 4,6";
    case 'M': return "0,6 0,0 2,3 4,0 4,6";
    case 'N': return "0,6 0,0 4,6 4,0";
    case 'O': return "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0";
    case 'P': return "0,6 0,0 3,0 4,1 4,2 3,3 0,3";
    case 'Q': return "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|2.5,4.5 4,6";
    case 'R': return "0,6 0,0 3,0 4,1 4,2 3,3 0,3|2,3 4,6";
    case 'S': return "4,1 3,0 1,0 0,1 0,2 1,3 3,3 4,4 4,5 3,6 1,6 0,5";
    case 'T': return "0,0 4,0|2,0 2,6";
    case 'U': return "0,0 0,5 1,6 3,6 4,5 4,0";
    case 'V': return "0,0 2,6 4,0";
    case 'W': return "0,0 1,6 2,3 3,6 4,0";
    case 'X': return "0,0 4,6|4,0 0,6";
    case 'Y': return "0,0 2,3 4,0|2,3 2,6";
    case 'Z': return "0,0 4,0 0,6 4,6";
    case '0': return "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0|3.5,1 0.5,5";
    case '1': return "1,1 2,0 2,6|1,6 3,6";
    case '2': return "0,1 1,0 3,0 4,1 4,2 0,6 4,6";
    case '3': return "0,1 1,0 3,0 4,1 4,2 3,3 4,4 4,5 3,6 1,6 0,5|1.5,3 3,3";
    case '4': return "3,6 3,0 0,4 4,4";
    case '5': return "4,0 0,0 0,3 3,3 4,4 4,5 3,6 0,6";
    case '6': return "3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,4 3,3 0,3";
    case '7': return "0,0 4,0 1,6";
    case '8': return "1,3 0,2 0,1 1,0 3,0 4,1 4,2 3,3 1,3 0,4 0,5 1,6 3,6 4,5 4,4 3,3";
    case '9': return "4,3 1,3 0,2 0,1 1,0 3,0 4,1 4,5 3,6 1,6";
    case '.': return "2,6";
    case '!': return "2,0 2,4|2,6";
    case '?': return "0,1 1,0 3,0 4,1 4,2 2,3.5 2,4|2,6";
    case '-': return "1,3 3,3";
    case ':': return "2,2|2,5";
    case '*': return "2,0.5 2,5.5|0,3 4,3|1,2 3,4|3,2 1,4";
    case '~': return "2,1 3.5,3 2,5 0.5,3 2,1|2,2.5 2,3.5";
    case '@': return "0,4 1,3 3,3 4,4 3,5 1,5 0,4|1.2,3 1.5,2 2.5,2 2.8,3|0.5,4 3.5,4";
    // Characters without a case, such as spaces and lower-case letters, draw nothing but still
    // take up one spacing.
    default: return "";
  }
}

}  // namespace

double TextWidth(std::string_view text, const TextLayout& layout) {
  if (text.empty()) return 0;
  // The last glyph counts only its 4 units: three characters at spacing 6 and scale 2 give (18 -
  // 2) * 2 = 32. Stroke thickness and slant are not included.
  return (static_cast<double>(text.size()) * layout.spacing - (layout.spacing - 4)) * layout.scale;
}

TextShape::TextShape(std::string_view text, const TextLayout& layout) : r_(layout.stroke) {
  const double yscale = layout.scale * layout.stretch;
  const double height = 6 * yscale;
  for (size_t i = 0; i < text.size(); ++i) {
    const double cx = layout.x + static_cast<double>(i) * layout.spacing * layout.scale;
    const std::string strokes = GlyphStrokes(text[i]);
    size_t pos = 0;
    while (pos <= strokes.size() && !strokes.empty()) {
      size_t bar = strokes.find('|', pos);
      if (bar == std::string::npos) bar = strokes.size();
      const std::string line = strokes.substr(pos, bar - pos);
      std::vector<std::pair<double, double>> pts;
      size_t p = 0;
      while (p < line.size()) {
        size_t sp = line.find(' ', p);
        if (sp == std::string::npos) sp = line.size();
        const std::string pt = line.substr(p, sp - p);
        const size_t comma = pt.find(',');
        const double gx = std::atof(pt.substr(0, comma).c_str());
        const double gy = std::atof(pt.substr(comma + 1).c_str());
        const double py = layout.y + gy * yscale;
        // Slant shifts a point by its height above the baseline, so the bottom stays put and the
        // top moves by slant * height.
        const double px = cx + gx * layout.scale + layout.slant * (height - gy * yscale);
        pts.emplace_back(px, py);
        p = sp + 1;
      }
      // A one-point polyline is doubled into a zero-length segment, as the loop below needs two
      // points to store anything.
      if (pts.size() == 1) pts.push_back(pts[0]);
      for (size_t k = 1; k < pts.size(); ++k) {
        segs_.push_back({pts[k - 1].first, pts[k - 1].second, pts[k].first, pts[k].second});
        for (const auto& q : {pts[k - 1], pts[k]}) {
          x0_ = std::min(x0_, q.first - r_);
          x1_ = std::max(x1_, q.first + r_);
          y0_ = std::min(y0_, q.second - r_);
          y1_ = std::max(y1_, q.second + r_);
        }
      }
      pos = bar + 1;
    }
  }
}

double TextShape::Sd(double px, double py) const {
  // The box already includes the stroke radius, so a point this far out is at least 64 away, and
  // 64 serves as a cheap lower bound.
  if (px < x0_ - 64 || px > x1_ + 64 || py < y0_ - 64 || py > y1_ + 64) return 64;
  double d = 1e9;
  for (const Seg& s : segs_) {
    if (px < std::min(s.ax, s.bx) - r_ - 8 || px > std::max(s.ax, s.bx) + r_ + 8) {
      // This segment's stroke is more than 8 away in x alone, so it cannot beat a distance already
      // below 8. Otherwise it must still be measured.
      if (d < 8) continue;
    }
    d = std::min(d, SdSegment(px, py, s.ax, s.ay, s.bx, s.by, r_));
  }
  return d;
}

double TextShape::Light(double px, double py) const {
  const double e = 0.75;
  const double gx = Sd(px + e, py) - Sd(px - e, py);
  const double gy = Sd(px, py + e) - Sd(px, py - e);
  const double len = std::hypot(gx, gy);
  // The distance is locally flat, for instance far from the text where Sd returns a constant, so
  // there is no normal to light.
  if (len < 1e-6) return 0;
  // Outward normal (gx, gy); the light comes from the upper left, so faces whose outward normal points
  // up-left are lit.
  return std::clamp((-gx * 0.6 - gy * 0.8) / len, -1.0, 1.0);
}

// Parses the whole string on every call; for many pixels, build one TextShape and query it.
double SdText(std::string_view text, const TextLayout& layout, double px, double py) {
  return TextShape(text, layout).Sd(px, py);
}

}  // namespace artgen
