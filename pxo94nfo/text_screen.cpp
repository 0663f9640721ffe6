/*
 * Draws and moves the text screen by writing cells to text memory and programming the VGA's
 * registers. Rows are 160 cells wide and form two halves of 80: the slides move the start address
 * from one half to the other, while the scrolls refill the left half from the right one.
 * SetupTextScreen has to run first, since the cell offsets hold only with the row width it sets.
 * Most motion is paced by AwaitRetrace, one step per frame.
 */
#include "pxo94nfo/text_screen.h"

#include "pxo94nfo/viewer.h"
#include "platform/vga/ports.h"
#include "platform/vga/register_calls.h"

namespace pxo94nfo {

namespace {

using namespace pc::vga::registers;

constexpr uint16_t kRowBytes = 2 * kCellsPerRow;
// The split-screen line that turns it off.
constexpr uint16_t kSplitOff = 400;

// With 160 cells a row, row 3, cell 80 lies at 3 x 320 + 160 = 1120, the start of the right half's
// text window.
uint16_t CellOffset(uint16_t row, uint16_t cell) { return static_cast<uint16_t>(row * kRowBytes + 2 * cell); }

// Horizontal Pel Panning: reset the flip-flop, select the register (display blanked), write, display on.
void SetPanning(pc::Machine& m, uint8_t value) {
  m.In(kInputStatus1);
  m.Out(kAttrIndex, kAttrPelPanning);
  m.Out(kAttrIndex, value);
  // This index write leaves the flip-flop waiting for data, so the next user of the port must
  // reset it again by reading the input status, as done above.
  m.Out(kAttrIndex, kAttrPaletteSource);
}

// Copies 80 cells of rows from one half to the other (plain 16-bit moves).
void CopyRows(Viewer& v, uint16_t first_src_row, uint16_t src_cell, uint16_t first_dst_row, uint16_t dst_cell,
              uint16_t rows) {
  // The callers copy between different halves, so source and target cells do not overlap and the
  // order of rows does not matter.
  for (uint16_t r = 0; r < rows; ++r) {
    for (uint16_t c = 0; c < 80; ++c) {
      const uint16_t w = v.machine.PeekW(kTextSegment, CellOffset(first_src_row + r, src_cell + c));
      v.machine.PokeW(kTextSegment, CellOffset(first_dst_row + r, dst_cell + c), w);
    }
  }
}

// Step 4 of ScrollForward: rows 3 + t .. 25 + t of the right half into rows 3..25 of the left half.
void CopyWindowFrom(Viewer& v, uint8_t top_line) { CopyRows(v, 3 + top_line, 80, 3, 0, 23); }

}  // namespace

void PutCell(Viewer& v, uint16_t row, uint16_t cell, uint8_t ch, uint8_t attr) {
  v.machine.PokeW(kTextSegment, CellOffset(row, cell), static_cast<uint16_t>(ch | (attr << 8)));
}

// Writes the character byte alone; the cell keeps its attribute.
void PutChar(Viewer& v, uint16_t row, uint16_t cell, uint8_t ch) {
  v.machine.Poke(kTextSegment, CellOffset(row, cell), ch);
}

void SetupTextScreen(Viewer& v) {
  pc::Machine& m = v.machine;
  pc::Regs r;
  r.ax = 0x0003;
  m.Int(0x10, r);

  // 50h is twice the 28h of mode 3, which widens a row in memory from 80 to 160 cells while 80 are
  // shown. CellOffset depends on it.
  CrtcWrite(m, kCrtcOffset, 0x50);

  r = pc::Regs{};
  r.ax = 0x0100;
  r.cx = 0x2000;
  m.Int(0x10, r);

  OpenFontPlane(v);
  SeqWrite(m, kSeqMapMask, 0x04);
  // The font plane holds 32 bytes per character, of which the 16-line rows show the first 16.
  for (uint16_t i = 0; i < 16; ++i) {
    m.Poke(0xA000, static_cast<uint16_t>(0xDC * 32 + i), i < 8 ? 0x00 : 0xFF);  // 1B80h: lower half block
    m.Poke(0xA000, static_cast<uint16_t>(0xDF * 32 + i), i < 8 ? 0xFF : 0x00);  // 1BE0h: upper half block
  }
  CloseFontPlane(v);

  struct Entry {
    uint8_t index, red, green, blue;
  };
  // The index is a DAC register, not a text colour: by the mode's default palette, colour 6 uses
  // 14h and colours 8 to 15 use 38h to 3Fh. Levels run from 0 to 63.
  static constexpr Entry kPalette[16] = {
      {0x00, 0, 0, 0},    {0x01, 0, 0, 63},   {0x02, 0, 63, 0},   {0x03, 63, 0, 0},
      {0x04, 50, 50, 50}, {0x05, 35, 35, 35}, {0x14, 15, 49, 28}, {0x07, 0, 0, 0},
      {0x38, 0, 0, 0},    {0x39, 63, 0, 63},  {0x3A, 0, 63, 63},  {0x3B, 63, 63, 0},
      {0x3C, 0, 0, 0},    {0x3D, 0, 0, 0},    {0x3E, 0, 0, 0},    {0x3F, 63, 63, 63},
  };
  for (const Entry& e : kPalette) SetDacEntryBios(v, e.index, e.red, e.green, e.blue);
}

// Maps plane 2 at A000h as plain consecutive bytes, holding the sequencer in reset while its
// registers change. Text memory is not reachable as character and attribute pairs until
// CloseFontPlane restores the mapping, so no cell may be drawn between the two calls.
void OpenFontPlane(Viewer& v) {
  pc::Machine& m = v.machine;
  m.Cli();
  SeqWrite(m, kSeqReset, 0x01);
  SeqWrite(m, kSeqMapMask, 0x04);
  SeqWrite(m, kSeqMemoryMode, 0x07);
  SeqWrite(m, kSeqReset, 0x03);
  GcWrite(m, kGcReadMapSelect, 0x02);
  GcWrite(m, kGcMode, 0x00);
  GcWrite(m, kGcMisc, 0x00);
  m.Sti();
}

void CloseFontPlane(Viewer& v) {
  pc::Machine& m = v.machine;
  m.Cli();
  SeqWrite(m, kSeqReset, 0x01);
  SeqWrite(m, kSeqMapMask, 0x03);
  SeqWrite(m, kSeqMemoryMode, 0x03);
  SeqWrite(m, kSeqReset, 0x03);
  GcWrite(m, kGcReadMapSelect, 0x00);
  GcWrite(m, kGcMode, 0x10);
  GcWrite(m, kGcMisc, 0x0E);
  m.Sti();
}

void AwaitRetrace(Viewer& v) { pc::vga::WaitVerticalRetrace(v.machine); }

void AwaitBlank(Viewer& v) { pc::vga::WaitDisplayDisabled(v.machine); }

// Spreads the ten-bit line over three registers, keeping the other bits of the two shared ones.
// For 391 (187h), 87h goes to the line compare register, bit 8 sets bit 4 of the overflow
// register, and bit 9, which is 0, clears bit 6 of the maximum scan line register.
void SetLineCompare(Viewer& v) {
  pc::Machine& m = v.machine;
  const uint16_t value = v.LineCompareValue;
  CrtcWrite(m, kCrtcLineCompare, static_cast<uint8_t>(value & 0xFF));
  uint8_t overflow = CrtcRead(m, kCrtcOverflow);
  overflow = static_cast<uint8_t>((overflow & ~0x10) | (((value >> 8) & 1) << 4));
  CrtcWrite(m, kCrtcOverflow, overflow);
  uint8_t max_scan = CrtcRead(m, kCrtcMaxScanLine);
  max_scan = static_cast<uint8_t>((max_scan & ~0x40) | (((value >> 9) & 1) << 6));
  CrtcWrite(m, kCrtcMaxScanLine, max_scan);

  m.In(kInputStatus1);
  m.Out(kAttrIndex, kAttrModeControl);
  const uint8_t mode = m.In(kAttrRead);
  // Bit 5 makes the split cancel pel panning, so the part below it stays still while the window
  // slides. Reading the value did not move the flip-flop, so this write is still taken as data.
  m.Out(kAttrIndex, static_cast<uint8_t>(mode | 0x20));
  m.Out(kAttrIndex, kAttrPaletteSource);
}

void SetPresetRowScan(Viewer& v, uint8_t p) { CrtcWrite(v.machine, kCrtcPresetRowScan, p); }

// The address counts cells, not bytes: 0140h is row 2, cell 0.
void SetStartAddress(Viewer& v, uint16_t cells) {
  CrtcWrite(v.machine, kCrtcStartAddressHigh, static_cast<uint8_t>(cells >> 8));
  CrtcWrite(v.machine, kCrtcStartAddressLow, static_cast<uint8_t>(cells & 0xFF));
}

void ViewLeftHalf(Viewer& v) { SetStartAddress(v, kLeftHalfStart); }
void ViewRightHalf(Viewer& v) { SetStartAddress(v, kRightHalfStart); }

void RightHalfToLeft(Viewer& v, uint16_t rows) { CopyRows(v, 3, 80, 3, 0, rows); }
void LeftHalfToRight(Viewer& v, uint16_t rows) { CopyRows(v, 3, 0, 3, 80, rows); }

void SlideInFromRight(Viewer& v) {
  pc::Machine& m = v.machine;
  m.Cli();
  // Each frame starts one cell nearer the right half. Within it, panning runs from 0 to 7 with no
  // wait between, shifting the picture further left dot by dot.
  for (uint16_t s = 80; s >= 1; --s) {
    AwaitRetrace(v);
    SetPanning(m, 0x00);
    SetStartAddress(v, static_cast<uint16_t>(kRightHalfStart - s));
    for (uint8_t k = 0; k <= 7; ++k) SetPanning(m, k);
  }
  SetStartAddress(v, kRightHalfStart);
  // With nine-dot cells, 8 is the unshifted position and 0 already shifts by one dot.
  SetPanning(m, 0x08);
  m.Sti();
}

void SlideInFromLeft(Viewer& v) {
  pc::Machine& m = v.machine;
  m.Cli();
  for (uint16_t s = 80; s >= 1; --s) {
    AwaitRetrace(v);
    SetPanning(m, 0x00);
    SetStartAddress(v, static_cast<uint16_t>(kLeftHalfStart + s));
    // Panning counts down here, because the picture moves to the right.
    for (uint8_t k = 8; k >= 1; --k) SetPanning(m, k);
  }
  SetStartAddress(v, kLeftHalfStart);
  SetPanning(m, 0x08);
  m.Sti();
}

// Shows the move first and copies afterwards: presets 0 to 14 shift the old text up by 14 lines,
// then preset 0 and the copied window, one row further on, complete the 16. The caller passes the
// new top line; with 5, row 3 is filled from row 8 of the right half.
void ScrollForward(Viewer& v, uint8_t top_line) {
  AwaitRetrace(v);
  for (uint8_t p = 0; p <= 14; ++p) {
    SetPresetRowScan(v, p);
    AwaitRetrace(v);
  }
  AwaitRetrace(v);
  SetPresetRowScan(v, 0);
  CopyWindowFrom(v, top_line);
}

void ScrollBack(Viewer& v, uint8_t top_line) {
  AwaitRetrace(v);
  // The reverse of ScrollForward: preset 15 goes in before the copy, so the text, now one row
  // lower in memory, appears only one line lower. Without it the window would jump a whole row.
  SetPresetRowScan(v, 15);
  CopyWindowFrom(v, top_line);
  AwaitRetrace(v);
  for (uint8_t p = 15; p >= 1; --p) {
    SetPresetRowScan(v, p);
    AwaitRetrace(v);
  }
  AwaitRetrace(v);
  SetPresetRowScan(v, 0);
}

void ShowAtTopLine(Viewer& v, uint8_t top_line) {
  AwaitRetrace(v);
  CopyWindowFrom(v, top_line);
}

void WipeScreen(Viewer& v) {
  for (uint16_t i = 0; i < 4640; ++i) {
    v.machine.PokeW(kTextSegment, static_cast<uint16_t>(2 * i), 0x0000);
    // These waits slow the clearing down enough for it to be seen running across the screen.
    for (int k = 0; k < 13; ++k) AwaitBlank(v);
  }
  v.LineCompareValue = kSplitOff;
  SetLineCompare(v);
  SetStartAddress(v, 0);
}

// The DAC takes the three levels in the order red, green, blue, after the entry number.
void SetDacEntry(Viewer& v, uint8_t entry, uint8_t r, uint8_t g, uint8_t b) {
  v.machine.Out(kDacWriteIndex, entry);
  v.machine.Out(kDacData, r);
  v.machine.Out(kDacData, g);
  v.machine.Out(kDacData, b);
}

void SetDacEntryBios(Viewer& v, uint8_t entry, uint8_t r, uint8_t g, uint8_t b) {
  pc::Regs regs;
  regs.ax = 0x1010;
  regs.bx = entry;
  // The BIOS call wants red in DH, green in CH and blue in CL.
  regs.dx = static_cast<uint16_t>(r << 8);
  regs.cx = static_cast<uint16_t>((g << 8) | b);
  v.machine.Int(0x10, regs);
}

}  // namespace pxo94nfo
