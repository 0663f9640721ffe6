// Build-time generator of the character generator's default font.
//
// Reads a gzip-compressed PC screen font (PSF1 or PSF2, 8 dots wide, 16 lines high, with a Unicode
// table), picks for each of the 256 code page 437 characters the glyph that the font maps to its
// Unicode character, draws box-drawing and block characters by rule when the font has no glyph for
// them, and writes a C++ source defining pc::vga::DefaultFont8x16(). The double-line and mixed
// box-drawing characters are drawn from the places of the font's single lines whenever the font shows
// them as single lines (as fonts without double lines do), so that all of them join.
//
// usage: fontgen <font.psf.gz> <output.cpp>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/vga/cp437.h"
#include "tools/common/utf8.h"

namespace {

using Glyph = std::array<uint8_t, 16>;

struct Font {
  std::vector<Glyph> glyphs;
  std::map<char32_t, size_t> by_unicode;
};

std::optional<std::vector<uint8_t>> ReadGzip(const char* path) {
  gzFile f = gzopen(path, "rb");
  if (!f) return std::nullopt;
  std::vector<uint8_t> data;
  uint8_t buf[16384];
  int n;
  while ((n = gzread(f, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
  const bool ok = n == 0;
  gzclose(f);
  if (!ok) return std::nullopt;
  return data;
}

uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  return d[at] | (d[at + 1] << 8) | (d[at + 2] << 16) | (static_cast<uint32_t>(d[at + 3]) << 24);
}

std::optional<Font> ParsePsf(const std::vector<uint8_t>& d, std::string& error) {
  Font font;
  if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
    const uint8_t mode = d[2], height = d[3];
    const size_t count = (mode & 1) ? 512 : 256;
    if (height != 16) { error = "glyphs are not 16 lines high"; return std::nullopt; }
    if (!(mode & 2)) { error = "font has no Unicode table"; return std::nullopt; }
    size_t at = 4;
    if (d.size() < at + count * 16) { error = "truncated glyph data"; return std::nullopt; }
    for (size_t g = 0; g < count; ++g, at += 16) {
      Glyph glyph;
      for (int y = 0; y < 16; ++y) glyph[y] = d[at + y];
      font.glyphs.push_back(glyph);
    }
    // PSF1 table: per glyph, 16-bit code points, FFFEh opens a sequence (ignored), FFFFh ends the glyph.
    for (size_t g = 0; g < count; ++g) {
      bool in_sequence = false;
      for (;;) {
        if (at + 2 > d.size()) { error = "truncated Unicode table"; return std::nullopt; }
        const char32_t u = d[at] | (d[at + 1] << 8);
        at += 2;
        if (u == 0xFFFF) break;
        if (u == 0xFFFE) { in_sequence = true; continue; }
        if (!in_sequence) font.by_unicode.emplace(u, g);
      }
    }
    return font;
  }
  if (d.size() >= 32 && Le32(d, 0) == 0x864AB572u) {
    const uint32_t header = Le32(d, 8), flags = Le32(d, 12), count = Le32(d, 16), bytes = Le32(d, 20),
                   height = Le32(d, 24), width = Le32(d, 28);
    if (width != 8 || height != 16 || bytes != 16) { error = "glyphs are not 8x16"; return std::nullopt; }
    if (!(flags & 1)) { error = "font has no Unicode table"; return std::nullopt; }
    size_t at = header;
    if (d.size() < at + size_t{count} * 16) { error = "truncated glyph data"; return std::nullopt; }
    for (uint32_t g = 0; g < count; ++g, at += 16) {
      Glyph glyph;
      for (int y = 0; y < 16; ++y) glyph[y] = d[at + y];
      font.glyphs.push_back(glyph);
    }
    // PSF2 table: per glyph, UTF-8 characters, FEh opens a sequence (ignored), FFh ends the glyph.
    for (uint32_t g = 0; g < count; ++g) {
      bool in_sequence = false;
      for (;;) {
        if (at >= d.size()) { error = "truncated Unicode table"; return std::nullopt; }
        if (d[at] == 0xFF) { ++at; break; }
        if (d[at] == 0xFE) { ++at; in_sequence = true; continue; }
        const tools::Utf8Char next = tools::NextUtf8(std::span<const uint8_t>(d), at);
        if (next.error != tools::Utf8Error::kNone) { error = "bad UTF-8 in Unicode table"; return std::nullopt; }
        const char32_t u = next.code;
        if (!in_sequence) font.by_unicode.emplace(u, g);
      }
    }
    return font;
  }
  error = "not a PSF1 or PSF2 font";
  return std::nullopt;
}

// Glyphs drawn by hand for symbols the console font lacks ('#' = dot set).
struct Drawn { char32_t u; const char* rows[16]; };
constexpr Drawn kDrawn[] = {
    {0x263A, {"........", "........", ".######.", "#......#", "#.#..#.#", "#......#", "#......#", "#.####.#", "#..##..#", "#......#", ".######.", "........", "........", "........", "........", "........"}},
    {0x263B, {"........", "........", ".######.", "########", "##.##.##", "########", "########", "##....##", "###..###", "########", ".######.", "........", "........", "........", "........", "........"}},
    {0x2665, {"........", "........", "........", ".##..##.", "########", "########", "########", "########", ".######.", "..####..", "...##...", "........", "........", "........", "........", "........"}},
    {0x2663, {"........", "........", "...##...", "..####..", "..####..", "##.##.##", "########", "##.##.##", "...##...", "...##...", "..####..", "........", "........", "........", "........", "........"}},
    {0x2660, {"........", "........", "...##...", "..####..", ".######.", "########", "########", ".######.", "...##...", "...##...", "..####..", "........", "........", "........", "........", "........"}},
    {0x25D8, {"########", "########", "########", "########", "########", "########", "###..###", "##....##", "##....##", "###..###", "########", "########", "########", "########", "########", "########"}},
    {0x25CB, {"........", "........", "........", "........", "........", "..####..", ".##..##.", ".#....#.", ".#....#.", ".##..##.", "..####..", "........", "........", "........", "........", "........"}},
    {0x25D9, {"########", "########", "########", "########", "########", "##....##", "#..##..#", "#.####.#", "#.####.#", "#..##..#", "##....##", "########", "########", "########", "########", "########"}},
    {0x2642, {"........", "........", "....####", "......##", ".....#.#", "....#..#", ".####...", "##..##..", "##..##..", "##..##..", ".####...", "........", "........", "........", "........", "........"}},
    {0x2640, {"........", "........", "..####..", ".##..##.", ".##..##.", ".##..##.", "..####..", "...##...", ".######.", "...##...", "...##...", "........", "........", "........", "........", "........"}},
    {0x266A, {"........", "........", "...#####", "...##..#", "...#####", "...##...", "...##...", "...##...", "..###...", ".####...", ".###....", "........", "........", "........", "........", "........"}},
    {0x266B, {"........", "........", "..######", "..##..##", "..######", "..##..##", "..##..##", "..##..##", ".###.###", "####.###", "###..##.", "........", "........", "........", "........", "........"}},
    {0x263C, {"........", "........", "........", "...##...", "##.##.##", "..####..", "###..###", "..####..", "##.##.##", "...##...", "........", "........", "........", "........", "........", "........"}},
    {0x25BA, {"........", "#.......", "##......", "###.....", "####....", "#####...", "######..", "#######.", "######..", "#####...", "####....", "###.....", "##......", "#.......", "........", "........"}},
    {0x25C4, {"........", ".......#", "......##", ".....###", "....####", "...#####", "..######", ".#######", "..######", "...#####", "....####", ".....###", "......##", ".......#", "........", "........"}},
    {0x2195, {"........", "........", "...##...", "..####..", ".######.", "...##...", "...##...", "...##...", ".######.", "..####..", "...##...", "........", "........", "........", "........", "........"}},
    {0x25AC, {"........", "........", "........", "........", "........", "........", "........", "........", "#######.", "#######.", "#######.", "#######.", "........", "........", "........", "........"}},
    {0x21A8, {"........", "........", "...##...", "..####..", ".######.", "...##...", "...##...", "...##...", ".######.", "..####..", "...##...", ".######.", "........", "........", "........", "........"}},
    {0x221F, {"........", "........", "........", "........", "........", "##......", "##......", "##......", "#######.", "........", "........", "........", "........", "........", "........", "........"}},
    {0x2194, {"........", "........", "........", "........", "........", "..#..#..", ".##..##.", "########", ".##..##.", "..#..#..", "........", "........", "........", "........", "........", "........"}},
    {0x25B2, {"........", "........", "........", "...##...", "...##...", "..####..", "..####..", ".######.", ".######.", "########", "########", "........", "........", "........", "........", "........"}},
    {0x25BC, {"........", "........", "........", "########", "########", ".######.", ".######.", "..####..", "..####..", "...##...", "...##...", "........", "........", "........", "........", "........"}},
    {0x2302, {"........", "........", "........", "........", "...#....", "..###...", ".##.##..", "##...##.", "##...##.", "##...##.", "#######.", "........", "........", "........", "........", "........"}},
};

// --- Glyphs drawn by rule ------------------------------------------------------------------------

void Fill(Glyph& g, int x0, int x1, int y0, int y1) {  // dots x0..x1-1 of lines y0..y1-1
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) g[y] |= static_cast<uint8_t>(0x80 >> x);
}

// Arms of a box-drawing character: 0 none, 1 single, 2 double; up, down, left, right.
struct Arms { uint8_t up, down, left, right; };

std::optional<Arms> BoxArms(char32_t u) {
  switch (u) {
    case 0x2500: return Arms{0, 0, 1, 1}; case 0x2502: return Arms{1, 1, 0, 0};
    case 0x250C: return Arms{0, 1, 0, 1}; case 0x2510: return Arms{0, 1, 1, 0};
    case 0x2514: return Arms{1, 0, 0, 1}; case 0x2518: return Arms{1, 0, 1, 0};
    case 0x251C: return Arms{1, 1, 0, 1}; case 0x2524: return Arms{1, 1, 1, 0};
    case 0x252C: return Arms{0, 1, 1, 1}; case 0x2534: return Arms{1, 0, 1, 1};
    case 0x253C: return Arms{1, 1, 1, 1}; case 0x2550: return Arms{0, 0, 2, 2};
    case 0x2551: return Arms{2, 2, 0, 0}; case 0x2552: return Arms{0, 1, 0, 2};
    case 0x2553: return Arms{0, 2, 0, 1}; case 0x2554: return Arms{0, 2, 0, 2};
    case 0x2555: return Arms{0, 1, 2, 0}; case 0x2556: return Arms{0, 2, 1, 0};
    case 0x2557: return Arms{0, 2, 2, 0}; case 0x2558: return Arms{1, 0, 0, 2};
    case 0x2559: return Arms{2, 0, 0, 1}; case 0x255A: return Arms{2, 0, 0, 2};
    case 0x255B: return Arms{1, 0, 2, 0}; case 0x255C: return Arms{2, 0, 1, 0};
    case 0x255D: return Arms{2, 0, 2, 0}; case 0x255E: return Arms{1, 1, 0, 2};
    case 0x255F: return Arms{2, 2, 0, 1}; case 0x2560: return Arms{2, 2, 0, 2};
    case 0x2561: return Arms{1, 1, 2, 0}; case 0x2562: return Arms{2, 2, 1, 0};
    case 0x2563: return Arms{2, 2, 2, 0}; case 0x2564: return Arms{0, 1, 2, 2};
    case 0x2565: return Arms{0, 2, 1, 1}; case 0x2566: return Arms{0, 2, 2, 2};
    case 0x2567: return Arms{1, 0, 2, 2}; case 0x2568: return Arms{2, 0, 1, 1};
    case 0x2569: return Arms{2, 0, 2, 2}; case 0x256A: return Arms{1, 1, 2, 2};
    case 0x256B: return Arms{2, 2, 1, 1}; case 0x256C: return Arms{2, 2, 2, 2};
    default: return std::nullopt;
  }
}

// Where the single lines of the font's box-drawing glyphs run: the dot columns x0..x0+w-1 of its
// vertical line (U+2502) and the lines y0..y0+t-1 of its horizontal one (U+2500). A double line is two
// single lines of the same width a line width either side of the single one: columns x0-w.. and
// x0+w.., lines y0-t.. and y0+t.., so every glyph drawn from them joins the font's own.
struct LinePlaces {
  int x0 = 3, w = 1, y0 = 7, t = 1;
};

// The dot columns of a vertical stroke, or the lines of a horizontal one: [first, last + 1).
struct Span { int from, to; };

// The strokes of one axis of a box-drawing glyph: those of the arms along it (a and b: up and down, or left
// and right; 0 none, 1 single, 2 double), given the arms across it (c and d: left and right, or up and
// down; a stroke's "side" arm is the one across on its own side, c for the first stroke, d for the
// second). The lines across lie at `across` with width `aw` (the other axis's single-line place), the
// strokes along at `along`/`width`; `length` is the cell's extent along the axis. Each stroke is the set
// of segments [from, to) along the axis; `put(position span, segment)` draws one.
template <typename Put>
void Strokes(int a, int b, int c, int d, int along, int width, int across, int aw, int length, Put put) {
  const int kind = a > b ? a : b, kind_across = c > d ? c : d;
  if (kind == 0) return;
  // The extent of the lines across: near and far edges seen from the start (a) and the end (b) side.
  const int single_start = across, single_end = across + aw;
  const int first_start = across - aw, second_end = across + 2 * aw;  // outer edges of a double across
  auto segments = [&](bool side, std::vector<Span>& out) {
    if (a && b) {
      if (kind == 2 && side && kind_across == 2) {  // the double across cuts through this stroke
        out.push_back({0, single_start});
        out.push_back({single_end, length});
      } else {
        out.push_back({0, length});
      }
      return;
    }
    if (a) {  // from the start to the lines across
      int end;
      if (kind_across == 0) end = length;
      else if (kind_across == 1) end = single_end;
      else if (kind == 1) end = (c && d) ? single_start : second_end;  // a tee stops at the near line
      else end = side ? single_start : second_end;                   // a corner's inner and outer stroke
      out.push_back({0, end});
      return;
    }
    int start;
    if (kind_across == 0) start = 0;
    else if (kind_across == 1) start = single_start;
    else if (kind == 1) start = (c && d) ? single_end : first_start;
    else start = side ? single_end : first_start;
    out.push_back({start, length});
  };
  if (kind == 1) {
    std::vector<Span> segs;
    segments(false, segs);
    for (const Span& s : segs) put(Span{along, along + width}, s);
    return;
  }
  std::vector<Span> first, second;
  segments(c != 0, first);
  segments(d != 0, second);
  for (const Span& s : first) put(Span{along - width, along}, s);
  for (const Span& s : second) put(Span{along + width, along + 2 * width}, s);
}

Glyph DrawBox(const Arms& a, const LinePlaces& p) {
  Glyph g{};
  // Vertical strokes (columns), segments along the lines; then horizontal strokes (lines), along the columns.
  Strokes(a.up, a.down, a.left, a.right, p.x0, p.w, p.y0, p.t, 16,
          [&](Span cols, Span rows) { Fill(g, cols.from, cols.to, rows.from, rows.to); });
  Strokes(a.left, a.right, a.up, a.down, p.y0, p.t, p.x0, p.w, 8,
          [&](Span rows, Span cols) { Fill(g, cols.from, cols.to, rows.from, rows.to); });
  return g;
}

// The single-line places of a font from its glyphs for U+2502 and U+2500 (the defaults when it has
// neither or they are not plain lines).
LinePlaces MeasureLines(const std::optional<Glyph>& vertical, const std::optional<Glyph>& horizontal) {
  LinePlaces p;
  if (vertical && (*vertical)[0] != 0) {
    const uint8_t bits = (*vertical)[0];
    int first = 0;
    while (!((bits << first) & 0x80)) ++first;
    int n = 0;
    while (first + n < 8 && ((bits << (first + n)) & 0x80)) ++n;
    if (first - n >= 0 && first + 2 * n <= 8) { p.x0 = first; p.w = n; }
  }
  if (horizontal) {
    int first = -1, n = 0;
    for (int y = 0; y < 16; ++y) {
      if ((*horizontal)[y] == 0xFF) {
        if (first < 0) first = y;
        if (y == first + n) ++n;
      }
    }
    if (first >= 0 && first - n >= 0 && first + 2 * n <= 16) { p.y0 = first; p.t = n; }
  }
  return p;
}

std::optional<Glyph> DrawByRule(char32_t u, const LinePlaces& lines) {
  Glyph g{};
  if (auto arms = BoxArms(u)) return DrawBox(*arms, lines);
  for (const Drawn& d : kDrawn) {
    if (d.u != u) continue;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 8; ++x)
        if (d.rows[y][x] == '#') g[y] |= static_cast<uint8_t>(0x80 >> x);
    return g;
  }
  switch (u) {
    case 0x0000: case 0x0020: case 0x00A0: return g;
    case 0x2588: Fill(g, 0, 8, 0, 16); return g;   // full block
    case 0x2584: Fill(g, 0, 8, 8, 16); return g;   // lower half
    case 0x2580: Fill(g, 0, 8, 0, 8); return g;    // upper half
    case 0x258C: Fill(g, 0, 4, 0, 16); return g;   // left half
    case 0x2590: Fill(g, 4, 8, 0, 16); return g;   // right half
    case 0x25A0: Fill(g, 1, 7, 4, 11); return g;   // black square
    case 0x2591: case 0x2592: case 0x2593: {       // light, medium, dark shade
      for (int y = 0; y < 16; ++y) {
        const uint8_t light = (y % 4 == 0) ? 0x88 : (y % 4 == 2) ? 0x22 : 0x00;
        const uint8_t medium = (y % 2 == 0) ? 0xAA : 0x55;
        g[y] = u == 0x2591 ? light : u == 0x2592 ? medium : static_cast<uint8_t>(~light);
      }
      return g;
    }
    default: return std::nullopt;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fontgen <font.psf.gz> <output.cpp>\n");
    return 2;
  }
  const auto data = ReadGzip(argv[1]);
  if (!data) {
    std::fprintf(stderr, "fontgen: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string error;
  const auto font = ParsePsf(*data, error);
  if (!font) {
    std::fprintf(stderr, "fontgen: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  auto glyph_of = [&](char32_t u) -> std::optional<Glyph> {
    if (auto it = font->by_unicode.find(u); it != font->by_unicode.end() && u != 0) return font->glyphs[it->second];
    return std::nullopt;
  };
  const LinePlaces lines = MeasureLines(glyph_of(0x2502), glyph_of(0x2500));
  // A box-drawing character with a double arm is the font's own only when the font draws it apart from the
  // same character with single arms (fonts without double lines map them to the single ones).
  auto single_twin = [](char32_t u) -> std::optional<char32_t> {
    const auto arms = BoxArms(u);
    if (!arms || (arms->up < 2 && arms->down < 2 && arms->left < 2 && arms->right < 2)) return std::nullopt;
    auto single = [](uint8_t k) { return static_cast<uint8_t>(k ? 1 : 0); };
    const Arms want{single(arms->up), single(arms->down), single(arms->left), single(arms->right)};
    for (char32_t v = 0x2500; v <= 0x257F; ++v) {
      const auto b = BoxArms(v);
      if (b && b->up == want.up && b->down == want.down && b->left == want.left && b->right == want.right) return v;
    }
    return std::nullopt;
  };
  std::array<Glyph, 256> out{};
  int drawn = 0;
  auto blank = [](const Glyph& g) { return g == Glyph{}; };
  for (int c = 0; c < 256; ++c) {
    const char32_t u = pc::vga::Cp437ToUnicode(static_cast<uint8_t>(c));
    auto own = glyph_of(u);
    if (own) {
      if (const auto twin = single_twin(u); twin && glyph_of(*twin) == own) own.reset();
    }
    // A glyph the font gives an earlier character too (a font that draws two symbols alike) is drawn by rule
    // where there is one.
    if (own && !blank(*own) && DrawByRule(u, lines)) {
      for (int e = 0; e < c; ++e) {
        if (out[e] == *own) {
          own.reset();
          break;
        }
      }
    }
    if (own) {
      out[c] = *own;
    } else if (auto g = DrawByRule(u, lines)) {
      out[c] = *g;
      if (u != 0) ++drawn;
    } else {
      std::fprintf(stderr, "fontgen: %s has no glyph for U+%04X (code page 437 character %02Xh)\n", argv[1],
                   static_cast<unsigned>(u), c);
      return 1;
    }
  }
  // Code page 437 has 256 different characters; only the blank ones (00h, 20h, FFh) look alike.
  for (int c = 0; c < 256; ++c) {
    for (int e = 0; e < c; ++e) {
      if (out[e] == out[c] && !blank(out[c])) {
        std::fprintf(stderr, "fontgen: %s draws code page 437 characters %02Xh and %02Xh alike\n", argv[1], e, c);
        return 1;
      }
    }
  }
  FILE* f = std::fopen(argv[2], "w");
  if (!f) {
    std::fprintf(stderr, "fontgen: cannot write %s\n", argv[2]);
    return 1;
  }
  std::fprintf(f, "// Generated by tools/fontgen from the 8x16 console font; do not edit.\n");
  std::fprintf(f, "#include \"platform/vga/font.h\"\n\nnamespace pc::vga {\nnamespace {\n");
  std::fprintf(f, "alignas(64) constexpr uint8_t kFont8x16[4096] = {\n");
  for (int c = 0; c < 256; ++c) {
    std::fprintf(f, "  ");
    for (int y = 0; y < 16; ++y) std::fprintf(f, "0x%02X,", out[c][y]);
    std::fprintf(f, "  // %02Xh U+%04X\n", c, static_cast<unsigned>(pc::vga::Cp437ToUnicode(static_cast<uint8_t>(c))));
  }
  std::fprintf(f, "};\n}  // namespace\n\n");
  std::fprintf(f, "std::span<const uint8_t, 4096> DefaultFont8x16() { return std::span<const uint8_t, 4096>(kFont8x16); }\n\n");
  std::fprintf(f, "}  // namespace pc::vga\n");
  if (std::fclose(f) != 0) {
    std::fprintf(stderr, "fontgen: cannot write %s\n", argv[2]);
    return 1;
  }
  if (drawn) std::fprintf(stderr, "fontgen: %d glyphs drawn by rule\n", drawn);
  return 0;
}
