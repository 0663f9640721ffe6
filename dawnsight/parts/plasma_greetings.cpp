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

constexpr u8 kSeparator = 37;

// The greeted groups and bands, in the order they scroll by: the list the viewer's chapter F6 greets too.
struct Greeting {
  std::string_view name;  // letters and spaces, shown in capitals
  std::string_view line;  // what the viewer says to them
};
constexpr Greeting kGreetings[] = {
#include "content/greetings.inc"
#include "dawnsight/wrap.h"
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
constexpr u8 LetterGlyph(char ch) { return Wrap8(ch >= 'a' ? ch - 'a' : ch - 'A'); }

constexpr u16 kGreetingsFirstCell = 26;
constexpr u16 kGreetingsLastCell = 156;

struct Cell {
  u8 glyph;
  u16 cell;
};

// Letters at cells first, first + 1, ...; a space leaves a cell empty.
template <size_t N>
constexpr u16 PutWord(std::array<Cell, N>& cells, size_t& n, std::string_view text, u16 first) {
  u16 c = first;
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
  u16 greetingsEnd = 0;  // the last cell of the greetings list
};

constexpr Layout MakeLayout() {
  Layout l;
  size_t n = 0;
  for (u16 c = 0; c <= 2; ++c) l.cells[n++] = Cell{kSeparator, c};
  PutWord(l.cells, n, "SOME", 4);
  PutWord(l.cells, n, "GROUP", 9);
  l.cells[n++] = Cell{kSeparator, 14};
  PutWord(l.cells, n, "GREETINGS", 15);
  l.cells[n++] = Cell{39, 24};
  // Entries separated by an empty cell, the separator and an empty cell.
  u16 c = kGreetingsFirstCell;
  for (size_t e = 0; e < kGreeted; ++e) {
    if (e > 0) {
      l.cells[n++] = Cell{kSeparator, Wrap16(c + 1)};
      c = Wrap16(c + 3);
    }
    c = PutWord(l.cells, n, kGreetings[e].name, c);
  }
  l.greetingsEnd = Wrap16(c - 1);
  for (u16 k = 158; k <= 160; ++k) l.cells[n++] = Cell{38, k};
  PutWord(l.cells, n, "END", 175);
  return l;
}

constexpr Layout kLayout = MakeLayout();
static_assert(kLayout.greetingsEnd == kGreetingsLastCell, "the greetings list must end in cell 156");

constexpr std::array<ScrollEntry, kScrollGlyphs> kScrollText = [] {
  std::array<ScrollEntry, kScrollGlyphs> t{};
  for (size_t i = 0; i < kScrollGlyphs; ++i) {
    t[i] = ScrollEntry{kLayout.cells[i].glyph, Wrap16(20 * kLayout.cells[i].cell)};
  }
  return t;
}();

// The four palette indices of ramp step j: U1 = j + 1, U2 = 128 - j, U3 = j + 129, U4 = 255 - j.
u8 U1(u16 j) { return Wrap8(j + 1); }
u8 U2(u16 j) { return Wrap8(128 - j); }
u8 U3(u16 j) { return Wrap8(j + 129); }
u8 U4(u16 j) { return Wrap8(255 - j); }

}  // namespace

std::span<const ScrollEntry> ScrollText() { return kScrollText; }

void DrawScrollGlyph(Demo& demo, u16 g, s16 x) {
  pc::Machine& m = demo.machine;
  m.Cycles(cost::kGlyphCall);
  if (x <= 0 || x >= 193) return;
  u16 first = 0;   // first glyph column drawn
  u16 count = 0;   // glyph columns drawn
  u16 column = 0;  // screen column of the first one
  if (x <= 20) {
    first = Wrap16(20 - x);
    count = Wrap16(x);
    column = 74;
  } else {
    column = Wrap16(54 + x);
    count = column <= 226 ? 18 : Wrap16(247 - column);
  }
  Buffer screen = demo.gfx.vga.Seg(kVideoMem);
  const u16 glyph = Wrap16((10 + 40 * (g / 15)) * 320 + 10 + 20 * (g % 15));
  const u8* work_b = m.Ram(kWorkB);
  for (u16 r = 0; r < 31; ++r) {
    const u16 s = Off(glyph + r * 320u + first);
    const u16 d = Off((85 + r) * 320u + column);
    m.Cycles(cost::kRowSetup + count * cost::kRepMovsbPerByte);
    m.ChargeRamBytes(count);
    screen.WriteSpan(d, pc::Row(count), work_b + s);
  }
}

void FillGlowTable(Demo& demo) {
  u8* glow = demo.machine.Ram(kWorkB) + kGlowTable;
  for (u16 i = 0; i < 20; ++i) {
    const u8 up = Wrap8(3 * i), down = Wrap8(60 - 3 * i);
    const u8 entries[3][3] = {{0, up, up}, {0, down, down}, {up, up, up}};
    for (u16 band = 0; band < 3; ++band) {
      for (u16 k = 0; k < 3; ++k) glow[3 * (20 * band + i) + k] = entries[band][k];
    }
  }
  demo.machine.Cycles(60 * 3 * cost::kRepMovsbPerByte);
}

void BlindsWipe(Demo& demo) {
  pc::Machine& m = demo.machine;
  const u8* work_b = m.Ram(kWorkB);
  Buffer screen = demo.gfx.vga.Seg(kVideoMem);
  for (u16 s = 0; s <= 9; ++s) {
    for (u16 b = 0; b <= 19; ++b) {
      const u16 row = Wrap16((10 * b + s) * 320);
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
  for (u16 o = 0; o < kPictureBytes; ++o) {
    const u8 v = screen.Get(o);
    m.Cycles(cost::kPixelRemap);
    u8 to = v;
    if (v >= 65 && v <= 127) {
      to = Wrap8(128 - v);
    } else if (v >= 128 && v <= 192) {
      to = Wrap8(385 - v);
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
  for (s16 f = 0; f <= 3620; ++f) {
    if (f % 4 == 0) palette.CycleGlowBand();
    for (const ScrollEntry& e : ScrollText()) {
      DrawScrollGlyph(demo, e.glyph, Signed16(200 - f + Signed16(e.position)));
    }
    vga.WaitVRetrace();
  }
  u8* work_b = demo.machine.Ram(kWorkB);
  for (u16 o = 0; o < kPictureBytes; ++o) work_b[o] = 0;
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
  auto plasma = [&](u16 a, u16 b, u16 w, u16 h) {
    kernels.PlasmaUnchained(a, b, w, Wrap8(h), 1, 1, 0, 1, 0, 2, 2, 1, kVideoMem);
    if (fast) kernels.PlasmaUnchained(a, b, w, Wrap8(h), 1, 1, 0, 1, 0, 2, 2, 1, kVideoMem);
  };
  auto four = [&](u16 j, u8 r, u8 g, u8 b) {
    palette.SetDacColor(U1(j), r, g, b);
    palette.SetDacColor(U2(j), r, g, b);
    palette.SetDacColor(U3(j), r, g, b);
    palette.SetDacColor(U4(j), r, g, b);
  };

  m.Trace("PlasmaGreetings: blue");
  // 1. The background turns blue.
  for (u16 i = 0; i <= 49; ++i) {
    palette.SetDacColor(0, 0, Wrap8(i / 7), Wrap8(i));
    vga.WaitFrames(3);
  }
  // 2. Every colour the same blue, then its green taken out.
  for (u16 c = 0; c <= 255; ++c) palette.SetDacColor(Wrap8(c), 0, 7, 49);
  for (u16 c = 0; c <= 255; ++c) {
    for (s16 g = 7; g >= 0; --g) palette.SetDacColor(Wrap8(c), 0, Wrap8(g), 49);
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
    u8* work_b = m.Ram(kWorkB);
    for (u16 o = 0; o < kPictureBytes; ++o) work_b[o] = Wrap8(work_b[o] + 31);
    m.Cycles(kPictureBytes * cost::kSegmentOpPerByte);
    m.ChargeRamBytes(2 * kPictureBytes);
  }
  // 6.
  vga.SetPixelHeight(2);

  m.Trace("PlasmaGreetings: plasma");
  // 7. The plasma's gradient grows out of the flat blue.
  for (s16 i = 49; i >= 0; --i) {
    const u8 blue = Wrap8(i);
    palette.SetDacColor(0, 0, 0, blue);
    for (u16 j = 0; j <= 49 && j <= Wrap16(i); ++j) four(j, 0, 0, blue);
    if (i > 35) {
      const u16 mm = Wrap16(99 - i);
      for (u16 j = 50; j <= 64; ++j) {
        if (j >= mm) four(j, 0, 0, Wrap8(mm));
      }
    }
    plasma(0, 0, 160, 100);
  }
  // 8. Red rises in the upper two ramps.
  for (u16 i = 0; i <= 63; ++i) {
    for (u16 j = i; j <= 63; ++j) {
      palette.SetDacColor(U3(j), Wrap8(i), 0, Wrap8(j));
      palette.SetDacColor(U4(j), Wrap8(i), 0, Wrap8(j));
    }
    plasma(0, 0, 160, 100);
  }
  m.Trace("PlasmaGreetings: window");
  // 9. The moving window shrinks towards the centre; outside it the plasma freezes.
  for (u16 k = 0; k <= 298; ++k) {
    plasma(Wrap16(2 * (k / 8)), Wrap16(8 * (k / 8)), Wrap16(160 - k / 4), Wrap16(100 - 2 * (k / 8)));
  }
  // 10. The window blanked.
  for (u16 y = 74; y <= 126; ++y) {
    m.Cycles(cost::kRowSetup + 173 * cost::kRepMovsbPerByte);
    screen.Fill(Wrap16(y * 320 + 74), 173, 0);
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
  for (u16 p = 0; p <= 3; ++p) vga.ClearPage(p, 0);
}

}  // namespace dawnsight
