// Text mode as the viewer drives it: 9x16 cells from plane 2, 160-cell rows, pel panning, preset row
// scan, the split screen with the status rows, the squashed character height, blink and cursor.
#include <gtest/gtest.h>

#include "platform/vga/ports.h"
#include "tests/vga/vga_test_util.h"

namespace pc::vga {
namespace {

using namespace pc::vga::testing;

void PutCell(Machine& m, int row, int cell, uint8_t ch, uint8_t attr, int row_cells = 160) {
  m.PokeW(0xB800, static_cast<uint16_t>((row * row_cells + cell) * 2), static_cast<uint16_t>(ch | (attr << 8)));
}

void SetGlyph(Machine& m, uint8_t ch, const uint8_t (&lines)[16]) {
  OpenFontPlane(m);
  for (int y = 0; y < 16; ++y) m.Poke(0xA000, static_cast<uint16_t>(ch * 32 + y), lines[y]);
  CloseFontPlane(m);
}

void SetStart(Machine& m, uint16_t start) {
  SetCrtc(m, 0x0C, static_cast<uint8_t>(start >> 8));
  SetCrtc(m, 0x0D, static_cast<uint8_t>(start & 0xFF));
}

// The viewer's screen: 160-cell rows, start address 1E0h (row 3, cell 0).
void SetViewerScreen(Machine& m) {
  SetTextMode(m);
  SetCrtc(m, 0x13, 0x50);
  SetStart(m, 0x1E0);
  SetCrtc(m, 0x0A, 0x20);  // cursor off
}

// Split after scan line v, the viewer's way: 18h, 07h bit 4, 09h bit 6, attribute mode bit 5.
void SetLineCompare(Machine& m, uint16_t v) {
  SetCrtc(m, 0x18, static_cast<uint8_t>(v & 0xFF));
  SetCrtc(m, 0x07, static_cast<uint8_t>((ReadCrtc(m, 0x07) & ~0x10) | ((v >> 4) & 0x10)));
  SetCrtc(m, 0x09, static_cast<uint8_t>((ReadCrtc(m, 0x09) & ~0x40) | ((v >> 3) & 0x40)));
  m.In(kInputStatus1);
  m.Out(kAttrIndex, 0x10);
  const uint8_t mode = m.In(kAttrRead);
  m.Out(kAttrIndex, static_cast<uint8_t>(mode | 0x20));
  m.Out(kAttrIndex, 0x20);
}

TEST(VgaText, CellsFromTheFontInPlaneTwo) {
  Card card;
  Machine& m = card.machine;
  SetTextMode(m);
  SetCrtc(m, 0x0A, 0x20);  // cursor off
  PutCell(m, 0, 0, 'A', 0x1E, 80);
  PutCell(m, 0, 1, 0xDB, 0x0C, 80);  // full block: line graphics, ninth dot repeated
  PutCell(m, 0, 2, 0x80, 0x0C, 80);  // redefined below as all dots set: ninth dot is background
  PutCell(m, 24, 79, 0xDB, 0x0F, 80);
  const uint8_t solid[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  SetGlyph(m, 0x80, solid);
  const Frame f = card.NextFullFrame();
  ASSERT_EQ(f.mode, DisplayMode::kText);
  ASSERT_EQ(f.width, 720);
  const auto font = DefaultFont8x16();
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool on = (font['A' * 16 + y] >> (7 - x)) & 1;
      ASSERT_EQ(At(f, x, y), on ? TextColor(14) : TextColor(1)) << x << "," << y;
    }
    EXPECT_EQ(At(f, 8, y), TextColor(1)) << y;
    EXPECT_EQ(At(f, 9 + 8, y), TextColor(12)) << "C0h..DFh repeat the eighth dot";
    EXPECT_EQ(At(f, 18 + 7, y), TextColor(12));
    EXPECT_EQ(At(f, 18 + 8, y), TextColor(0)) << "other characters have a background ninth dot";
    EXPECT_EQ(At(f, 719, 384 + y), TextColor(15)) << "last cell";
  }
  // Without line graphics (attribute mode bit 2) the ninth dot is background for C0h..DFh too.
  SetAttr(m, 0x10, 0x08);
  const Frame g = card.NextFullFrame();
  EXPECT_EQ(At(g, 9 + 8, 0), TextColor(0));
}

TEST(VgaText, AttributeColoursPassThePaletteRegisters) {
  Card card;
  Machine& m = card.machine;
  SetTextMode(m);
  PutCell(m, 0, 0, 0xDB, 0x01, 80);
  SetAttr(m, 0x01, 0x3F);  // colour 1 now shows DAC entry 3Fh
  Frame f = card.NextFullFrame();
  EXPECT_EQ(At(f, 0, 0), TextColor(15));
  SetAttr(m, 0x14, 0x04);  // colour select bits 2-3: DAC index bits 6-7
  SetDac(m, 0x7F, 1, 2, 3);
  f = card.NextFullFrame();
  EXPECT_EQ(At(f, 0, 0), Rgb(1, 2, 3));
}

// The slides' panning values: 8 is no shift, 0..7 shift the picture left by 1..8 dots.
TEST(VgaText, HalfRowsOf160CellsAndNineDotPanning) {
  struct Case { uint16_t start; uint8_t pan; int shift; int left_cell; };
  const Case cases[] = {
      {0x1E0, 8, 0, 0}, {0x1E0, 0, 1, 0}, {0x1E0, 3, 4, 0}, {0x1E0, 7, 8, 0},
      {0x230, 8, 0, 80}, {0x22F, 7, 8, 79}, {0x1E1, 1, 2, 1},
  };
  for (const Case& c : cases) {
    Card card;
    Machine& m = card.machine;
    SetViewerScreen(m);
    for (int cell = 0; cell < 160; ++cell) PutCell(m, 3, cell, 0xDB, static_cast<uint8_t>(1 + cell % 15));
    SetStart(m, c.start);
    SetAttr(m, 0x13, c.pan);
    const Frame f = card.NextFullFrame();
    for (int x = 0; x < 720; x += 7) {
      const int cell = c.left_cell + (x + c.shift) / 9;
      ASSERT_EQ(At(f, x, 0), TextColor(static_cast<uint8_t>(1 + cell % 15)))
          << "start " << c.start << " pan " << int{c.pan} << " x " << x;
    }
  }
}

TEST(VgaText, SplitScreenShowsStatusRowsUnpanned) {
  struct Case { uint16_t line_compare; int first_status_line; };
  for (const Case c : {Case{351, 352}, Case{391, 392}, Case{399, 400}, Case{400, 400}}) {
    Card card;
    Machine& m = card.machine;
    SetViewerScreen(m);
    for (int row = 0; row < 30; ++row) PutCell(m, row, 1, 0xDB, static_cast<uint8_t>(1 + row % 15));
    SetLineCompare(m, c.line_compare);
    SetAttr(m, 0x13, 3);  // the window is shifted by 4 dots, the status rows not
    const Frame f = card.NextFullFrame();
    for (int y = 0; y < 400; ++y) {
      const bool status = y >= c.first_status_line;
      const int row = status ? (y - c.first_status_line) / 16 : 3 + y / 16;
      const int shift = status ? 0 : 4;
      ASSERT_EQ(At(f, 9 - shift, y), TextColor(static_cast<uint8_t>(1 + row % 15))) << "LC " << c.line_compare << " line " << y;
      ASSERT_EQ(At(f, 8 - shift, y), TextColor(0)) << "LC " << c.line_compare << " line " << y;
    }
  }
}

// Preset row scan p moves the text up by p scan lines; the status rows stay.
TEST(VgaText, PresetRowScanScrollsTheWindow) {
  const uint8_t line5[16] = {0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (uint8_t p : {0, 1, 5, 15}) {
    Card card;
    Machine& m = card.machine;
    SetViewerScreen(m);
    SetGlyph(m, 0x81, line5);
    for (int row = 0; row < 30; ++row) PutCell(m, row, 0, 0x81, static_cast<uint8_t>(1 + row % 15));
    SetLineCompare(m, 351);
    SetCrtc(m, 0x08, p);
    const Frame f = card.NextFullFrame();
    for (int y = 0; y < 400; ++y) {
      const bool status = y >= 352;
      const int scan = status ? (y - 352) : y + p;
      const int row = status ? scan / 16 : 3 + scan / 16;
      const bool on = scan % 16 == 5;
      ASSERT_EQ(At(f, 0, y), on ? TextColor(static_cast<uint8_t>(1 + row % 15)) : TextColor(0)) << "preset " << int{p} << " line " << y;
    }
  }
}

// The moments the card takes its registers: the start address when the vertical retrace begins, the preset
// row scan when the frame's first line starts. Written just after the retrace has begun, the preset row scan
// shows in the frame that follows, the start address one frame later; written mid-frame, the preset row scan
// waits for the next frame.
TEST(VgaText, PresetRowScanAtTheFrameStartStartAddressAtTheRetrace) {
  const uint8_t line5[16] = {0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Card card;
  Machine& m = card.machine;
  SetViewerScreen(m);
  SetGlyph(m, 0x81, line5);
  for (int row = 0; row < 60; ++row) PutCell(m, row, 0, 0x81, static_cast<uint8_t>(1 + row % 15));
  // The scan line of the first lit line (glyph line 5) from the top: 5 - p for p <= 5, from the first row.
  auto first_lit = [](const Frame& f) {
    for (int y = 0; y < 400; ++y)
      if (At(f, 0, y) != TextColor(0)) return y;
    return -1;
  };
  auto top_row_colour = [](const Frame& f, int y) { return At(f, 0, y); };
  const Frame before = card.NextFullFrame();
  ASSERT_EQ(first_lit(before), 5);
  const int64_t frame = m.FrameNumber();  // being scanned out now
  // In this frame's vertical retrace: preset row scan 3 and start address row 4 (1E0h + 4 x 160).
  m.Spend(LineStart(frame * kLinesPerFrame + kRetraceFirst) + 1000 - m.Now());
  SetCrtc(m, 0x08, 3);
  SetStart(m, 0x1E0 + 4 * 160);
  const Frame next = card.WaitFrame(frame + 1);
  EXPECT_EQ(first_lit(next), 2) << "the preset row scan written in the retrace shows in the next frame";
  EXPECT_EQ(top_row_colour(next, 2), TextColor(static_cast<uint8_t>(1 + 3 % 15))) << "the old start address still";
  const Frame after = card.WaitFrame(frame + 2);
  EXPECT_EQ(first_lit(after), 2);
  EXPECT_EQ(top_row_colour(after, 2), TextColor(static_cast<uint8_t>(1 + 7 % 15))) << "the new start address";
  // Mid-frame (line 200 of frame + 3): the rest of the frame keeps counting from its own preset row scan.
  m.Spend(LineStart((frame + 3) * kLinesPerFrame + 200) - m.Now());
  SetCrtc(m, 0x08, 0);
  const Frame mid = card.WaitFrame(frame + 3);
  EXPECT_EQ(first_lit(mid), 2);
  EXPECT_EQ(At(mid, 0, 16 * 12 + 2), TextColor(static_cast<uint8_t>(1 + 19 % 15))) << "no jump below the write";
  const Frame last = card.WaitFrame(frame + 4);
  EXPECT_EQ(first_lit(last), 5);
}

// In text mode the palette address source blanks the dots of the 720-dot line that its 640-dot display
// period covers: from the dot of the write, 9/8 as many dots.
TEST(VgaText, PaletteSourceBlankingInNineDotCells) {
  Card card;
  Machine& m = card.machine;
  SetTextMode(m);
  for (int row = 0; row < 25; ++row)
    for (int c = 0; c < 80; ++c) PutCell(m, row, c, 0xDB, 0x0E, 80);
  const int64_t frame = m.FrameNumber() + 1;
  const int64_t line = frame * kLinesPerFrame + 100;
  m.Spend(DotTime(line, 320) - m.Now() - 2 * m.cpu().port_access);
  m.In(kInputStatus1);
  m.Out(kAttrIndex, 0x10);  // reaches the card at dot 320
  m.In(kAttrRead);
  m.Out(kAttrIndex, 0x0C);
  m.Out(kAttrIndex, 0x20);
  const Frame f = card.WaitFrame(frame);
  int first = -1, n = 0;
  for (int x = 0; x < 720; ++x) {
    if (At(f, x, 100) == 0) {
      if (first < 0) first = x;
      ++n;
    } else {
      ASSERT_EQ(At(f, x, 100), TextColor(14)) << x;
    }
  }
  EXPECT_EQ(first, 360) << "dot 320 of 640 is dot 360 of 720";
  // Three port accesses later: dot 320 + 37 of 640, dot 401 of 720.
  const int64_t end = 320 + 3 * m.cpu().port_access * kDotsPerLine * kScanLinesPerSecond / kPicosPerSecond;
  EXPECT_EQ(end, 357);
  EXPECT_EQ(n, end * 720 / 640 - 360);
  for (int x = 0; x < 720; ++x) ASSERT_EQ(At(f, x, 99), TextColor(14));
}

// CRTC 09h = 0: one scan line a character row; the rows of memory follow one another down the screen.
TEST(VgaText, CharacterHeightSquashedToOneLine) {
  Card card;
  Machine& m = card.machine;
  SetTextMode(m);
  for (int row = 0; row < 200; ++row) PutCell(m, row, 0, 0xDB, static_cast<uint8_t>(1 + row % 15), 80);
  SetCrtc(m, 0x09, 0x00);
  const Frame f = card.NextFullFrame();
  for (int y = 0; y < 200; ++y) ASSERT_EQ(At(f, 0, y), TextColor(static_cast<uint8_t>(1 + y % 15))) << y;
  // Back to 16 lines: row 1 starts at line 16 again.
  SetCrtc(m, 0x09, 0x4F);
  const Frame g = card.NextFullFrame();
  EXPECT_EQ(At(g, 0, 15), TextColor(1));
  EXPECT_EQ(At(g, 0, 16), TextColor(2));
}

TEST(VgaText, BlinkAndCursor) {
  Card card;
  Machine& m = card.machine;
  SetTextMode(m);
  PutCell(m, 0, 0, 0xDB, 0x8F, 80);  // blinking white
  PutCell(m, 0, 1, ' ', 0xC0, 80);   // background 12 shows as 4 with blink on
  PutCell(m, 0, 2, ' ', 0x07, 80);
  SetCrtc(m, 0x0A, 0x0D);            // cursor lines 13..14, on
  SetCrtc(m, 0x0B, 0x0E);
  SetCrtc(m, 0x0E, 0x00);
  SetCrtc(m, 0x0F, 0x02);
  for (int k = 0; k < 40; ++k) {
    const Frame f = card.NextFullFrame();
    const bool char_on = ((f.number >> 4) & 1) == 0;
    const bool cursor_on = ((f.number >> 3) & 1) == 0;
    ASSERT_EQ(At(f, 0, 0), char_on ? TextColor(15) : TextColor(0)) << f.number;
    ASSERT_EQ(At(f, 9, 0), TextColor(4));
    ASSERT_EQ(At(f, 18, 13), cursor_on ? TextColor(7) : TextColor(0)) << f.number;
    ASSERT_EQ(At(f, 18, 12), TextColor(0));
    ASSERT_EQ(At(f, 18, 15), TextColor(0));
  }
  SetCrtc(m, 0x0A, 0x2D);  // cursor off
  for (int k = 0; k < 16; ++k) ASSERT_EQ(At(card.NextFullFrame(), 18, 13), TextColor(0));
}

// A change made during a scan line in the middle of a character row shows from the next line on: text
// memory, the font, the colours, the attribute mode, the font maps, the cursor, the panning (which
// brings in an 81st cell) and the addressing mode. The start address waits for the next frame.
TEST(VgaText, ChangesWithinACharacterRowShowFromTheNextLine) {
  constexpr int kRow = 2, kRowTop = 32, kChangeLine = kRowTop + 5;
  const uint8_t empty[16] = {};
  static constexpr uint8_t kSolid[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  struct Case {
    const char* what;
    int cell;           // the cell set, counted from the start of row kRow
    uint8_t ch, attr;
    int x;              // the dot looked at
    void (*change)(Machine&);
    uint32_t before, after;
  };
  const Case cases[] = {
      {"attribute byte", 0, 0xDB, 0x0E, 0, [](Machine& m) { m.Poke(0xB800, kRow * 160 + 1, 0x0C); }, TextColor(14), TextColor(12)},
      {"character byte", 0, ' ', 0x0E, 0, [](Machine& m) { m.Poke(0xB800, kRow * 160, 0xDB); }, TextColor(0), TextColor(14)},
      {"glyph in plane 2", 0, 0x81, 0x0E, 0, [](Machine& m) { SetGlyph(m, 0x81, kSolid); }, TextColor(0), TextColor(14)},
      {"palette register", 0, 0xDB, 0x0E, 0, [](Machine& m) { SetAttr(m, 0x0E, 0x01); }, TextColor(14), TextColor(1)},
      {"DAC entry", 0, 0xDB, 0x0E, 0, [](Machine& m) { SetDac(m, 0x3E, 1, 2, 3); }, TextColor(14), Rgb(1, 2, 3)},
      {"font map of attribute bit 3 set", 0, 0xDB, 0x0E, 0, [](Machine& m) { SetSeq(m, 0x03, 0x04); }, TextColor(14), TextColor(0)},
      {"font map of attribute bit 3 clear", 0, 0xDB, 0x06, 0, [](Machine& m) { SetSeq(m, 0x03, 0x01); }, TextColor(6), TextColor(0)},
      {"blink off", 0, ' ', 0xC0, 0, [](Machine& m) { SetAttr(m, 0x10, 0x04); }, TextColor(4), TextColor(12)},
      {"line graphics off", 0, 0xDB, 0x0C, 8, [](Machine& m) { SetAttr(m, 0x10, 0x08); }, TextColor(12), TextColor(0)},
      {"cursor location", 0, ' ', 0x07, 0, [](Machine& m) { SetCrtc(m, 0x0F, kRow * 80); }, TextColor(0), TextColor(7)},
      {"pel panning", 80, 0xDB, 0x0E, 719, [](Machine& m) { SetAttr(m, 0x13, 0x07); }, TextColor(0), TextColor(14)},
      {"byte mode", 0, 0xDB, 0x0E, 0, [](Machine& m) { SetCrtc(m, 0x17, 0xE3); }, TextColor(14), TextColor(0)},
      {"start address", 0, 0xDB, 0x0E, 0, [](Machine& m) { SetCrtc(m, 0x0D, 0x50); }, TextColor(14), TextColor(14)},
  };
  for (const Case& c : cases) {
    Card card;
    Machine& m = card.machine;
    SetTextMode(m);
    SetGlyph(m, 0x81, empty);
    SetCrtc(m, 0x0A, 0x00);  // cursor lines 0..15, at cell 0 of row 0
    SetCrtc(m, 0x0B, 0x0F);
    SetCrtc(m, 0x0E, 0x00);
    SetCrtc(m, 0x0F, 0x00);
    m.PokeW(0xB800, static_cast<uint16_t>((kRow * 80 + c.cell) * 2), static_cast<uint16_t>(c.ch | (c.attr << 8)));
    // A frame in the cursor's on phase; the change is made during line kChangeLine.
    int64_t frame = m.FrameNumber() + 1;
    while ((frame >> 3) & 1) ++frame;
    m.Spend(LineStart(frame * kLinesPerFrame + kChangeLine) - m.Now());
    c.change(m);
    const int last_changing = static_cast<int>(LineAt(m.Now()) - frame * kLinesPerFrame);
    ASSERT_LT(last_changing, kRowTop + 15) << c.what;
    const Frame f = card.WaitFrame(frame);
    for (int y = kRowTop; y <= kChangeLine; ++y) ASSERT_EQ(At(f, c.x, y), c.before) << c.what << ", line " << y;
    for (int y = last_changing + 1; y < kRowTop + 16; ++y) ASSERT_EQ(At(f, c.x, y), c.after) << c.what << ", line " << y;
  }
}

TEST(VgaText, ModeChangeWithinAFrame) {
  Card card;
  Machine& m = card.machine;
  SetTextMode(m);
  PutCell(m, 0, 0, 0xDB, 0x0F, 80);
  const int64_t frame = m.FrameNumber() + 1;
  m.Spend(LineStart(frame * kLinesPerFrame + 200) - m.Now());
  SetMode13(m);  // the lower half in mode 13h, all colour 0
  SetDac(m, 0, 0, 63, 0);
  const Frame f = card.WaitFrame(frame);
  EXPECT_EQ(f.mode, DisplayMode::kMode13h);
  ASSERT_EQ(f.width, 640);
  EXPECT_EQ(At(f, 0, 0), TextColor(15)) << "the text lines, resampled to 640 dots";
  EXPECT_EQ(At(f, 639, 399), Rgb(0, 63, 0));
}

}  // namespace
}  // namespace pc::vga
