// The intro's two stages (the logo's fade and the title scroller) and the end screen's growing credits
// box, as intro.h describes them, drawn through the text-mode layer with the level meter running.
#include "pxo94nfo/intro.h"

#include "pxo94nfo/chapters.h"
#include "pxo94nfo/info_data.h"
#include "pxo94nfo/music.h"
#include "pxo94nfo/text_screen.h"
#include "pxo94nfo/viewer.h"
#include "platform/vga/ports.h"
#include "platform/vga/register_calls.h"

namespace pxo94nfo {

namespace {

using pc::vga::kCrtcMaxScanLine;

// The key wait of both stages: the meter runs until the BIOS has a key, which is then taken.
void KeyWait(Viewer& v) {
  for (;;) {
    DrawLevelMeter(v);
    pc::Regs r;
    r.ax = 0x0100;
    // Function 01h only peeks: the key stays in the buffer, so the function 00h call below has to
    // take it, or the next KeyWait would end at once.
    v.machine.Int(0x16, r);
    if (!r.zero) break;
  }
  pc::Regs r;
  r.ax = 0x0000;
  v.machine.Int(0x16, r);
}

void SetMaxScanLine(Viewer& v, uint8_t value) {
  pc::vga::CrtcWrite(v.machine, kCrtcMaxScanLine, value);
}

void ClearFirstCells(Viewer& v) {
  // 4640 cells are 29 rows of 160, rows 0 to 28.
  for (uint16_t i = 0; i < 4640; ++i) v.machine.PokeW(kTextSegment, static_cast<uint16_t>(2 * i), 0x0000);
}

}  // namespace

void IntroLogo(Viewer& v) {
  // 0140h is 320 cells, so the picture starts at row 2, and preset row scan 8 skips that row's
  // upper half.
  SetStartAddress(v, 0x0140);
  SetPresetRowScan(v, 8);
  v.LineCompareValue = 391;
  SetLineCompare(v);
  SetDacEntryBios(v, 7, 0, 0, 0);
  DrawLogo(v);
  for (uint8_t l = 0; l <= 49; ++l) {
    SetDacEntryBios(v, 7, l, l, l);
    for (int i = 0; i < 5; ++i) AwaitRetrace(v);
  }
  KeyWait(v);
  for (uint8_t l = 50; l >= 1; --l) {
    SetDacEntryBios(v, 7, l, l, l);
    for (int i = 0; i < 2; ++i) AwaitRetrace(v);
  }
  // The cells go while colour 7 is still at 1 of 63; raising it to 30 first would flash the logo
  // up again.
  ClearFirstCells(v);
  SetDacEntryBios(v, 7, 30, 30, 30);
}

// Unpacks the logo by tokens: 0 starts the next row at cell 5, 1 to 7Fh is a repeat count for the
// byte after it, and 80h up is one character plus 80h. So 05h 23h gives five '#' and A3h gives
// one. The loop counts tokens, not bytes, since a run is one token of two bytes.
void DrawLogo(Viewer& v) {
  const uint8_t* p = v.InfoData + kLogoOffset;
  uint16_t row = 3;
  uint16_t cell = 5;
  for (uint16_t token = 0; token < kLogoTokens; ++token) {
    const uint8_t b = *p++;
    uint8_t count = 1;
    uint8_t c;
    if (b == 0x00) {
      ++row;
      cell = 5;
      continue;
    }
    if (b < 0x80) {
      count = b;
      c = *p++;
    } else {
      c = static_cast<uint8_t>(b - 0x80);
    }
    for (uint8_t k = 0; k < count; ++k, ++cell) {
      if (c != ' ') PutCell(v, row, cell, c, 0x07);
    }
  }
}

void IntroScroller(Viewer& v) {
  RaiseStatusBar(v);
  // 8000 cells are rows 3 to 52. Only this fill sets attributes: the text and the scroll write
  // character bytes alone, so colours stay put while the text moves.
  for (uint16_t i = 0; i < 8000; ++i) {
    v.machine.PokeW(kTextSegment, static_cast<uint16_t>(3 * 320 + 2 * i), 0x0100);
  }
  const uint8_t* text = v.InfoData + kIntroOffset;
  for (uint16_t r = 0; r < 45; ++r) {
    for (uint16_t c = 0; c < 79; ++c) PutChar(v, 25 + r, c, text[r * 79 + c]);
  }
  for (int pass = 0; pass < 45; ++pass) {
    for (uint8_t p = 0; p <= 14; ++p) {
      SetPresetRowScan(v, p);
      AwaitRetrace(v);
    }
    AwaitRetrace(v);
    SetPresetRowScan(v, 0);
    for (uint16_t r = 4; r <= 69; ++r) {
      for (uint16_t c = 0; c < 80; ++c) {
        const uint16_t from = static_cast<uint16_t>(r * 320 + 2 * c);
        v.machine.Poke(kTextSegment, static_cast<uint16_t>(from - 320), v.machine.Peek(kTextSegment, from));
      }
    }
  }
  KeyWait(v);
}

void EndScreen(Viewer& v) {
  pc::Regs r;
  r.ax = 0x0100;
  r.cx = 0x2000;
  v.machine.Int(0x10, r);
  SetMaxScanLine(v, 0x00);
  const uint8_t* box = v.InfoData + kEndBoxOffset;
  // The fresh mode has 160 bytes a row, so PutCell, made for rows of 320, would misplace the box.
  for (uint16_t row = 0; row < 10; ++row) {
    for (uint16_t c = 0; c < 39; ++c) {
      v.machine.PokeW(kTextSegment, static_cast<uint16_t>(row * 160 + 2 * c), static_cast<uint16_t>(box[row * 39 + c] | 0x0F00));
    }
  }
  // A row is h + 1 scan lines high: 1 to 15 here, and 16 with the 0Fh written at the end.
  for (uint8_t h = 0; h <= 14; ++h) {
    SetMaxScanLine(v, h);
    AwaitRetrace(v);
    AwaitRetrace(v);
  }
  r = pc::Regs{};
  r.ax = 0x0200;
  r.bx = 0;
  r.dx = 0x0A00;
  v.machine.Int(0x10, r);
  SetMaxScanLine(v, 0x0F);
}

}  // namespace pxo94nfo
