// The contact sheet: every picture of the show on one PNG, decoded through the program's own loader and
// coloured as its part shows it.
//   contact_sheet <data directory> <output.png>
// The grid has five columns of 320 x 200 cells, each under a small label: sighting.pxo images 1..20 in
// four rows, then part1.pxo images 1..5 and ufo.pcx.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/contact_sheet/program_decode.h"
#include "tools/contact_sheet/sheet.h"

namespace {

using artcheck::Decoded;
using artcheck::Rgb6;
using sheets::Label;
using sheets::Sheet;
using sheets::WritePng;

constexpr int kCellW = 320, kCellH = 200, kLabelH = 11, kGap = 4, kColumns = 5;

using View = std::array<Rgb6, 256>;

// How a picture is coloured: its own palette, another picture's, a ramp, or a per-pixel rule.
struct Cell {
  std::string label;
  Decoded picture;
  View palette;
  // Optional per-pixel rule: returns the RGB (6-bit) of pixel (x, y).
  std::function<Rgb6(const Decoded&, int, int)> rule;
};

View Grey(int channel_mask) {
  View v{};
  for (int i = 0; i < 256; ++i) {
    const uint8_t g = static_cast<uint8_t>(i / 4);
    v[static_cast<size_t>(i)] = {static_cast<uint8_t>(channel_mask & 4 ? g : 0),
                                 static_cast<uint8_t>(channel_mask & 2 ? g : 0),
                                 static_cast<uint8_t>(channel_mask & 1 ? g : 0)};
  }
  return v;
}

// The ramps the greetings scroller shows its font through: six ramps from colour 65, colours 66..84 from
// the glow band's first window.
View RampView() {
  View v{};
  const int channels[6] = {7, 4, 2, 1, 6, 5};
  for (int k = 0; k < 6; ++k)
    for (int i = 0; i <= 20; ++i) {
      const uint8_t c = static_cast<uint8_t>(3 * i);
      v[static_cast<size_t>(65 + 20 * k + i)] = {static_cast<uint8_t>(channels[k] & 4 ? c : 0),
                                                  static_cast<uint8_t>(channels[k] & 2 ? c : 0),
                                                  static_cast<uint8_t>(channels[k] & 1 ? c : 0)};
    }
  for (int k = 1; k < 6; ++k) v[static_cast<size_t>(65 + 20 * k)] = {};
  // Glow table: (0, v, v) rising, (0, v, v) falling, (v, v, v) rising; the window starts at entry 1.
  std::array<Rgb6, 60> glow{};
  for (int i = 0; i < 20; ++i) {
    const uint8_t up = static_cast<uint8_t>(3 * i), down = static_cast<uint8_t>(60 - 3 * i);
    glow[static_cast<size_t>(i)] = {0, up, up};
    glow[static_cast<size_t>(20 + i)] = {0, down, down};
    glow[static_cast<size_t>(40 + i)] = {up, up, up};
  }
  for (int j = 0; j <= 18; ++j) v[static_cast<size_t>(84 - j)] = glow[static_cast<size_t>(1 + j)];
  return v;
}

// The emboss gallery's relief palette over image 9's.
View ReliefView(const View& image9) {
  View v = image9;
  for (int i = 0; i <= 10; ++i)
    v[static_cast<size_t>(2 + i)] = {0, static_cast<uint8_t>(i), static_cast<uint8_t>(4 * i + 23)};
  v[7] = {0, 7, 49};
  v[2] = {0, 3, 40};
  v[3] = {0, 5, 47};
  v[4] = {0, 6, 50};
  return v;
}

// Each half (rows 0..99, 100..199) as a relief: half the height plus half the inverse height one pixel
// to the lower right.
Rgb6 Relief(const Decoded& d, const View& palette, int x, int y) {
  const int top = y < 100 ? 0 : 100;
  const int x1 = std::min(x + 1, 319), y1 = std::min(y + 1, top + 99);
  const int t = d.At(x, y) >> 4, t1 = d.At(x1, y1) >> 4;
  return palette[static_cast<size_t>((t >> 1) + ((15 - t1) >> 1))];
}

// The plasma part's palette, with the picture's value moving the colour as four times its low six bits.
View PlasmaView() {
  View v{};
  for (int i = 1; i <= 32; ++i) v[static_cast<size_t>(32 + i)] = {static_cast<uint8_t>(2 * (i - 1)), static_cast<uint8_t>(i - 1), 20};
  for (int i = 1; i <= 64; ++i) {
    v[static_cast<size_t>(64 + i)] = {static_cast<uint8_t>(64 - i), static_cast<uint8_t>((64 - i) >> 1), 20};
    v[static_cast<size_t>(128 + i)] = {20, static_cast<uint8_t>(2 * i / 3), static_cast<uint8_t>(i - 1)};
    if (191 + i <= 255)
      v[static_cast<size_t>(191 + i)] = {20, static_cast<uint8_t>(2 * (64 - i) / 3), static_cast<uint8_t>(64 - i)};
  }
  return v;
}

Rgb6 Plasma(const Decoded& d, const View& palette, int x, int y) {
  const double s = 32 * (std::sin(x * 6.2832 / 256 * 2) + std::sin(y * 6.2832 / 256 * 3)) + 96;
  const int v = (static_cast<int>(s) + 4 * d.At(x, y)) & 0xFF;
  return palette[static_cast<size_t>(v <= 32 ? 0 : v)];
}

// The copper bars on colour 211: a few bars across the cell, one colour per row.
Rgb6 Copper(const Decoded& d, const View& palette, int x, int y) {
  const uint8_t c = d.At(x, y);
  if (c != 211) return palette[c];
  auto bar = [](int t) { t &= 127; return static_cast<uint8_t>(t < 32 ? 2 * t : (t < 64 ? 127 - 2 * t : 0)); };
  return {bar(y + 10), bar(y + 50), bar(y + 90)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: contact_sheet <data directory> <output.png>\n");
    return 2;
  }
  const std::filesystem::path dist = argv[1];
  std::vector<Cell> cells;
  std::vector<Decoded> s(21);
  for (uint16_t n = 1; n <= 20; ++n) s[n] = artcheck::LoadArchiveImage(dist, 1, n);
  auto own = [](const Decoded& d) { return d.dac; };

  const View relief = ReliefView(s[9].dac);
  auto relief_rule = [relief](const Decoded& d, int x, int y) { return Relief(d, relief, x, y); };
  const View plasma = PlasmaView();
  for (int n = 1; n <= 20; ++n) {
    Cell c{"", s[static_cast<size_t>(n)], own(s[static_cast<size_t>(n)]), nullptr};
    const char* suffix = "";
    switch (n) {
      case 2: suffix = " +31 RAMPS"; c.palette = RampView();
        c.rule = [](const Decoded& d, int x, int y) { return RampView()[static_cast<uint8_t>(d.At(x, y) + 31)]; };
        break;
      case 3: c.palette[255] = {63, 63, 63}; break;
      case 4: suffix = " PAL 17"; c.palette = s[17].dac; break;
      case 5: suffix = " BLUE.RED"; c.rule = [](const Decoded& d, int x, int y) {
          const uint8_t v = d.At(x, y) / 4;
          return x < 164 ? Rgb6{0, 0, v} : Rgb6{v, 0, 0}; };
        break;
      case 6: case 7: case 19: suffix = " GREY"; c.palette = Grey(7); break;
      case 8: suffix = " GREYS 0.16";
        for (int i = 0; i <= 16; ++i) c.palette[static_cast<size_t>(i)] = {static_cast<uint8_t>((4 * i) & 63), static_cast<uint8_t>((4 * i) & 63), static_cast<uint8_t>((4 * i) & 63)};
        break;
      case 10: case 16: suffix = " PAL 9"; c.palette = s[9].dac; break;
      case 11: case 12: case 13: case 14: case 15: suffix = " RELIEF"; c.rule = relief_rule; break;
      case 18: suffix = " PLASMA"; c.rule = [plasma](const Decoded& d, int x, int y) { return Plasma(d, plasma, x, y); };
        break;
      default: break;
    }
    c.label = std::to_string(n).append(suffix);
    cells.push_back(std::move(c));
  }
  for (uint16_t n = 1; n <= 5; ++n) {
    Decoded d = artcheck::LoadArchiveImage(dist, 11, n);
    Cell c{std::string("P").append(std::to_string(n)), d, d.dac, nullptr};
    if (n == 3 || n == 4) {
      c.label.append(" COPPER");
      const View pal = d.dac;
      c.rule = [pal](const Decoded& p, int x, int y) { return Copper(p, pal, x, y); };
    }
    cells.push_back(std::move(c));
  }
  {
    Decoded d = artcheck::LoadPcxFile(dist, "ufo.pcx");
    cells.push_back({"UFO", d, d.dac, nullptr});
  }

  const int rows = (static_cast<int>(cells.size()) + kColumns - 1) / kColumns;
  Sheet sheet{kColumns * (kCellW + kGap) + kGap, rows * (kCellH + kLabelH + kGap) + kGap, {}};
  sheet.rgb.assign(static_cast<size_t>(sheet.width) * sheet.height * 3, 40);
  for (size_t i = 0; i < cells.size(); ++i) {
    const Cell& c = cells[i];
    const int x0 = kGap + static_cast<int>(i % kColumns) * (kCellW + kGap);
    const int y0 = kGap + static_cast<int>(i / kColumns) * (kCellH + kLabelH + kGap);
    Label(sheet, x0, y0, c.label);
    for (int y = 0; y < kCellH; ++y)
      for (int x = 0; x < kCellW; ++x) {
        const Rgb6 v = c.rule ? c.rule(c.picture, x, y) : c.palette[c.picture.At(x, y)];
        auto e = [](uint8_t u) { return static_cast<uint8_t>(((u & 63) << 2) | ((u & 63) >> 4)); };
        sheet.Put(x0 + x, y0 + kLabelH + y, e(v.r), e(v.g), e(v.b));
      }
  }
  if (!WritePng(argv[2], sheet)) {
    std::fprintf(stderr, "contact_sheet: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
