// PlasmaGreetings: the last part, in mode 13h after EmbossGallery's flat blue. The screen turns blue, a
// plasma grows out of it through the palette, gains red and freezes outside a shrinking window; the
// window is blanked and carries the greetings scroller in the font of image 2 (in WorkB, with GlowTable in
// its tail), whose greys shimmer; the blinds wipe to black and all four pages are cleared.
#include "dawnsight/parts/plasma_greetings.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "dawnsight/demo.h"
#include "dawnsight/gfx/cost.h"
#include "dawnsight/parts/parts.h"

namespace dawnsight {

namespace {

constexpr uint8_t kSeparator = 37;

// The greeted groups and bands, in the order they scroll by: the list the viewer's chapter F6 greets too.
struct Greeting {
  std::string_view name;  // letters and spaces, shown in capitals
  std::string_view line;  // what the viewer says to them
};
constexpr Greeting kGreetings[] = {
#include "content/greetings.inc"
};
constexpr size_t kGreeted = std::size(kGreetings);

constexpr bool LettersAndSpaces(std::string_view text) {
  for (char ch : text) {
    if (ch != ' ' && !(ch >= 'A' && ch <= 'Z') && !(ch >= 'a' && ch <= 'z')) return false;
  }
  return !text.empty();
}
static_assert(std::all_of(std::begin(kGreetings), std::end(kGreetings),
                          [](const Greeting& g) { return LettersAndSpaces(g.name); }),
              "a greeted name is letters and spaces: the font has no other glyphs");

// The glyph of a letter of either case: 0..25 for A..Z.
constexpr uint8_t LetterGlyph(char ch) { return static_cast<uint8_t>(ch >= 'a' ? ch - 'a' : ch - 'A'); }

constexpr uint16_t kGreetingsFirstCell = 26;
constexpr uint16_t kGreetingsLastCell = 156;

struct Cell {
  uint8_t glyph;
  uint16_t cell;
};

// Letters at cells first, first + 1, ...; a space leaves a cell empty.
template <size_t N>
constexpr uint16_t PutWord(std::array<Cell, N>& cells, size_t& n, std::string_view text, uint16_t first) {
  uint16_t c = first;
  for (char ch : text) {
    if (ch != ' ') cells[n++] = Cell{LetterGlyph(ch), c};
    ++c;
  }
  return c;  // the cell after the text
}

constexpr size_t Letters(std::string_view text) {
  size_t n = 0;
  for (char ch : text) n += ch != ' ';
  return n;
}

constexpr size_t kGreetedGlyphs = [] {
  size_t n = 0;
  for (const Greeting& g : kGreetings) n += Letters(g.name) + 1;  // each entry but the last has a separator
  return n - 1;
}();

constexpr size_t kScrollGlyphs = 3 + 4 + 5 + 1 + 9 + 1 + kGreetedGlyphs + 3 + 3;

struct Layout {
  std::array<Cell, kScrollGlyphs> cells{};
  uint16_t greetingsEnd = 0;  // the last cell of the greetings list
};

constexpr Layout MakeLayout() {
  Layout l;
  size_t n = 0;
  for (uint16_t c = 0; c <= 2; ++c) l.cells[n++] = Cell{kSeparator, c};
  PutWord(l.cells, n, "SOME", 4);
  PutWord(l.cells, n, "GROUP", 9);
  l.cells[n++] = Cell{kSeparator, 14};
  PutWord(l.cells, n, "GREETINGS", 15);
  l.cells[n++] = Cell{39, 24};
  // Entries separated by an empty cell, the separator and an empty cell.
  uint16_t c = kGreetingsFirstCell;
  for (size_t e = 0; e < kGreeted; ++e) {
    if (e > 0) {
      l.cells[n++] = Cell{kSeparator, static_cast<uint16_t>(c + 1)};
      c = static_cast<uint16_t>(c + 3);
    }
    c = PutWord(l.cells, n, kGreetings[e].name, c);
  }
  l.greetingsEnd = static_cast<uint16_t>(c - 1);
  for (uint16_t k = 158; k <= 160; ++k) l.cells[n++] = Cell{38, k};
  PutWord(l.cells, n, "END", 175);
  return l;
}

constexpr Layout kLayout = MakeLayout();
static_assert(kLayout.greetingsEnd == kGreetingsLastCell, "the greetings list must end in cell 156");

constexpr std::array<ScrollEntry, kScrollGlyphs> kScrollText = [] {
  std::array<ScrollEntry, kScrollGlyphs> t{};
  for (size_t i = 0; i < kScrollGlyphs; ++i) {
    t[i] = ScrollEntry{kLayout.cells[i].glyph, static_cast<uint16_t>(20 * kLayout.cells[i].cell)};
  }
  return t;
}();

// The four palette indices of ramp step j: U1 = j + 1, U2 = 128 - j, U3 = j + 129, U4 = 255 - j.
uint8_t U1(uint16_t j) { return static_cast<uint8_t>(j + 1); }
uint8_t U2(uint16_t j) { return static_cast<uint8_t>(128 - j); }
uint8_t U3(uint16_t j) { return static_cast<uint8_t>(j + 129); }
uint8_t U4(uint16_t j) { return static_cast<uint8_t>(255 - j); }

}  // namespace

std::span<const ScrollEntry> ScrollText() { return kScrollText; }

void DrawScrollGlyph(Demo& demo, uint16_t g, int16_t x) {
  pc::Machine& m = demo.machine;
  m.Cycles(cost::kGlyphCall);
  if (x <= 0 || x >= 193) return;
  uint16_t first = 0;   // first glyph column drawn
  uint16_t count = 0;   // glyph columns drawn
  uint16_t column = 0;  // screen column of the first one
  if (x <= 20) {
    first = static_cast<uint16_t>(20 - x);
    count = static_cast<uint16_t>(x);
    column = 74;
  } else {
    column = static_cast<uint16_t>(54 + x);
    count = column <= 226 ? 18 : static_cast<uint16_t>(247 - column);
  }
  Buffer screen = demo.gfx.vga.Seg(kVideoMem);
  const uint16_t glyph = static_cast<uint16_t>((10 + 40 * (g / 15)) * 320 + 10 + 20 * (g % 15));
  const uint8_t* work_b = m.Ram(kWorkB);
  for (uint16_t r = 0; r < 31; ++r) {
    const uint16_t s = Off(glyph + r * 320u + first);
    const uint16_t d = Off((85 + r) * 320u + column);
    m.Cycles(cost::kRowSetup + count * cost::kRepMovsbPerByte);
    m.ChargeRamBytes(count);
    screen.WriteSpan(d, pc::Row(count), work_b + s);
  }
}

void FillGlowTable(Demo& demo) {
  uint8_t* glow = demo.machine.Ram(kWorkB) + kGlowTable;
  for (uint16_t i = 0; i < 20; ++i) {
    const uint8_t up = static_cast<uint8_t>(3 * i), down = static_cast<uint8_t>(60 - 3 * i);
    const uint8_t entries[3][3] = {{0, up, up}, {0, down, down}, {up, up, up}};
    for (uint16_t band = 0; band < 3; ++band) {
      for (uint16_t k = 0; k < 3; ++k) glow[3 * (20 * band + i) + k] = entries[band][k];
    }
  }
  demo.machine.Cycles(60 * 3 * cost::kRepMovsbPerByte);
}

void BlindsWipe(Demo& demo) {
  pc::Machine& m = demo.machine;
  const uint8_t* work_b = m.Ram(kWorkB);
  Buffer screen = demo.gfx.vga.Seg(kVideoMem);
  for (uint16_t s = 0; s <= 9; ++s) {
    for (uint16_t b = 0; b <= 19; ++b) {
      const uint16_t row = static_cast<uint16_t>((10 * b + s) * 320);
      m.Cycles(cost::kRowSetup + 160 * cost::kRepMovswPerWord);
      m.ChargeRamBytes(320);
      screen.WriteSpan(row, pc::Row(320), work_b + row);
    }
    for (int k = 0; k < 4; ++k) demo.gfx.vga.WaitVRetrace();
  }
}

void RemapFrozenPlasma(Demo& demo) {
  pc::Machine& m = demo.machine;
  Buffer screen = demo.gfx.vga.Seg(kVideoMem);
  for (uint16_t o = 0; o < kPictureBytes; ++o) {
    const uint8_t v = screen.Get(o);
    m.Cycles(cost::kPixelRemap);
    uint8_t to = v;
    if (v >= 65 && v <= 127) {
      to = static_cast<uint8_t>(128 - v);
    } else if (v >= 128 && v <= 192) {
      to = static_cast<uint8_t>(385 - v);
    }
    screen.Put(o, to);
  }
}

void GreetingsScroller(Demo& demo) {
  Palette& palette = demo.gfx.palette;
  VgaLayer& vga = demo.gfx.vga;
  palette.GlowOffset = 3;
  palette.GlowStep = 3;
  FillGlowTable(demo);
  for (int16_t f = 0; f <= 3620; ++f) {
    if (f % 4 == 0) palette.CycleGlowBand();
    for (const ScrollEntry& e : ScrollText()) {
      DrawScrollGlyph(demo, e.glyph, static_cast<int16_t>(200 - f + static_cast<int16_t>(e.position)));
    }
    vga.WaitVRetrace();
  }
  uint8_t* work_b = demo.machine.Ram(kWorkB);
  for (uint16_t o = 0; o < kPictureBytes; ++o) work_b[o] = 0;
  demo.machine.Cycles(kPictureBytes / 2 * cost::kRepMovswPerWord);
  demo.machine.ChargeRamBytes(kPictureBytes);
  vga.WaitFrames(240);
  demo.machine.Trace("PlasmaGreetings: blinds");
  BlindsWipe(demo);
}

void PlasmaGreetings(Demo& demo) {
  pc::Machine& m = demo.machine;
  VgaLayer& vga = demo.gfx.vga;
  Palette& palette = demo.gfx.palette;
  Kernels& kernels = demo.kernels;
  Buffer screen = vga.Seg(kVideoMem);
  const bool fast = demo.CpuType == 4;
  auto plasma = [&](uint16_t a, uint16_t b, uint16_t w, uint16_t h) {
    kernels.PlasmaUnchained(a, b, w, static_cast<uint8_t>(h), 1, 1, 0, 1, 0, 2, 2, 1, kVideoMem);
    if (fast) kernels.PlasmaUnchained(a, b, w, static_cast<uint8_t>(h), 1, 1, 0, 1, 0, 2, 2, 1, kVideoMem);
  };
  auto four = [&](uint16_t j, uint8_t r, uint8_t g, uint8_t b) {
    palette.SetDacColor(U1(j), r, g, b);
    palette.SetDacColor(U2(j), r, g, b);
    palette.SetDacColor(U3(j), r, g, b);
    palette.SetDacColor(U4(j), r, g, b);
  };

  m.Trace("PlasmaGreetings: blue");
  // 1. The background turns blue.
  for (uint16_t i = 0; i <= 49; ++i) {
    palette.SetDacColor(0, 0, static_cast<uint8_t>(i / 7), static_cast<uint8_t>(i));
    vga.WaitFrames(3);
  }
  // 2. Every colour the same blue, then its green taken out.
  for (uint16_t c = 0; c <= 255; ++c) palette.SetDacColor(static_cast<uint8_t>(c), 0, 7, 49);
  for (uint16_t c = 0; c <= 255; ++c) {
    for (int16_t g = 7; g >= 0; --g) palette.SetDacColor(static_cast<uint8_t>(c), 0, static_cast<uint8_t>(g), 49);
  }
  // 3.
  m.Cycles(kPictureBytes / 2 * cost::kRepMovswPerWord);
  screen.Fill(0, kPictureBytes, 7);
  // 4.
  vga.CopySineTable();
  kernels.ResetPlasmaPhases();
  // 5. The font, its colours moved up by 31 into the ramps.
  demo.gfx.pcx.LoadArchiveImage(1, 2, 0, 0, kWorkB, 0, 1);
  {
    uint8_t* work_b = m.Ram(kWorkB);
    for (uint16_t o = 0; o < kPictureBytes; ++o) work_b[o] = static_cast<uint8_t>(work_b[o] + 31);
    m.Cycles(kPictureBytes * cost::kSegmentOpPerByte);
    m.ChargeRamBytes(2 * kPictureBytes);
  }
  // 6.
  vga.SetPixelHeight(2);

  m.Trace("PlasmaGreetings: plasma");
  // 7. The plasma's gradient grows out of the flat blue.
  for (int16_t i = 49; i >= 0; --i) {
    const uint8_t blue = static_cast<uint8_t>(i);
    palette.SetDacColor(0, 0, 0, blue);
    for (uint16_t j = 0; j <= 49 && j <= static_cast<uint16_t>(i); ++j) four(j, 0, 0, blue);
    if (i > 35) {
      const uint16_t mm = static_cast<uint16_t>(99 - i);
      for (uint16_t j = 50; j <= 64; ++j) {
        if (j >= mm) four(j, 0, 0, static_cast<uint8_t>(mm));
      }
    }
    plasma(0, 0, 160, 100);
  }
  // 8. Red rises in the upper two ramps.
  for (uint16_t i = 0; i <= 63; ++i) {
    for (uint16_t j = i; j <= 63; ++j) {
      palette.SetDacColor(U3(j), static_cast<uint8_t>(i), 0, static_cast<uint8_t>(j));
      palette.SetDacColor(U4(j), static_cast<uint8_t>(i), 0, static_cast<uint8_t>(j));
    }
    plasma(0, 0, 160, 100);
  }
  m.Trace("PlasmaGreetings: window");
  // 9. The moving window shrinks towards the centre; outside it the plasma freezes.
  for (uint16_t k = 0; k <= 298; ++k) {
    plasma(static_cast<uint16_t>(2 * (k / 8)), static_cast<uint16_t>(8 * (k / 8)), static_cast<uint16_t>(160 - k / 4),
           static_cast<uint16_t>(100 - 2 * (k / 8)));
  }
  // 10. The window blanked.
  for (uint16_t y = 74; y <= 126; ++y) {
    m.Cycles(cost::kRowSetup + 173 * cost::kRepMovsbPerByte);
    screen.Fill(static_cast<uint16_t>(y * 320 + 74), 173, 0);
  }
  // 11. The frozen plasma moves into the ramps U1 and U4, freeing colours 65..192.
  RemapFrozenPlasma(demo);
  // 12. The font's colours.
  palette.SetRampPalette();
  m.Trace("PlasmaGreetings: scroller");
  // 13.
  GreetingsScroller(demo);
  // 14.
  vga.SetPixelHeight(2);
  vga.WaitFrames(6);
  for (uint16_t p = 0; p <= 3; ++p) vga.ClearPage(p, 0);
}

}  // namespace dawnsight
