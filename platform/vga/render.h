// The scan-line renderer: one displayed scan line at a time, from the state of the adapter's blocks
// at the start of that line.
//
// The renderer keeps the CRTC's counters from line to line: the memory address count of the current
// character row and its row scan counter. At line 0 they start from the start address latched at the
// last vertical retrace and the preset row scan as it is when line 0 starts. At the start of every further line:
// - if the line before was the line compare line, the address count and row scan restart at 0 (and
//   with attribute mode bit 5 the pel panning is no shift from here to the end of the frame);
// - else with double scan (CRTC 09h bit 7) every second line repeats the one before;
// - else the row scan counts up, and after the maximum scan line it restarts at 0 and the address
//   count moves on by 2 x offset (CRTC 13h).
// The address count becomes a plane offset by the addressing mode (doubleword, word, byte).
//
// Pixels: text lines are 720 dots (80 cells of 9 dots from 81 fetched, for panning), graphics and
// blank lines 640. Text: character in plane 0, attribute in plane 1, glyph line in plane 2 at the font
// of attribute bit 3 (32 bytes per character); the ninth dot repeats the eighth for C0h..DFh with
// line graphics on, else it is background; blink (attribute bit 7, background 0..7) hides the
// character for 16 frames of every 32; the cursor, when on, covers its lines for 8 frames of every
// 16; attribute colours pass the palette registers and colour select to the DAC. Pel panning: 8 (and
// 9..15) no shift, 0..7 shift by 1..8 dots. 256-colour lines: four pixels a character clock, one per
// plane, each two dots wide, straight to the DAC (through the pixel mask), panned by value/2 pixels.
// 16-colour graphics lines: eight one-dot pixels a character clock from the four bit planes, through
// the palette registers, panned by the value (0..7) in dots. A screen switched off (sequencer 01h bit
// 5) or blanked (attribute index bit 5 clear) gives black lines.
//
// Text rows: what the scan lines of a character row share (the cells fetched from planes 0 and 1 and
// decoded by the registers) is kept from line to line while every input it came from stays the same:
// the address count, the panning, the addressing mode, the font maps, blink and line graphics, the
// blink phase, the cursor location and video memory. A change to one of them, or any store into the
// planes wherever it falls, fetches the row afresh at the next line; so does every line 0. The glyph
// lines (plane 2) and the colours are read at every line.
#pragma once

#include <cstdint>

#include "platform/vga/frame.h"
#include "platform/vga/attr.h"
#include "platform/vga/crtc.h"
#include "platform/vga/dac.h"
#include "platform/vga/gc.h"
#include "platform/vga/memory.h"
#include "platform/vga/seq.h"
#include "platform/vga/timing.h"

namespace pc::vga {

// The adapter's hardware blocks together, as the renderer reads them.
struct Blocks {
  uint8_t misc_output = 0;  // 3C2h write / 3CCh read: bit 0 colour addressing, bits 2-3 clock, bits 6-7 sync polarity
  Sequencer seq;
  GraphicsController gc;
  Crtc crtc;
  AttributeController attr;
  Dac dac;
  VideoMemory memory;
};

// One cell of a fetched text row.
struct TextCell {
  uint16_t glyph = 0;     // plane offset of line 0 of the character's glyph (font map + 32 x character)
  uint8_t fg = 0;         // foreground colour 0..15
  uint8_t bg = 0;         // background colour 0..15 (0..7 with blink on)
  uint8_t keep = 0;       // 00h when blink hides the character in this frame, else FFh
  uint8_t underline = 0;  // FFh for an underline attribute ((attribute & 77h) == 01h), else 00h
  uint8_t cursor = 0;     // FFh for the cell at the cursor location, else 00h
  uint8_t ninth = 0;      // 1 when the ninth dot repeats the eighth (line graphics, C0h..DFh), else 0
};

// Everything a fetched text row depends on.
struct TextRowKey {
  uint64_t memory_stores = 0;  // VideoMemory::Stores() when fetched
  uint16_t ma = 0;             // memory address count of the first cell
  uint16_t font_a = 0, font_b = 0;  // plane-2 offsets of the fonts of attribute bit 3 set and clear
  uint16_t cursor = 0;         // CRTC cursor location
  uint8_t shift = 0;           // dots the line moves left (0..8); shifted, 81 cells are fetched
  Addressing addressing = Addressing::kWordWrap13;  // how the address count becomes a plane offset
  uint8_t attr_mode = 0;       // attribute mode control bits 2 (line graphics) and 3 (blink)
  bool blink_hide = false;     // blink on and in the phase that hides blinking characters
  bool operator==(const TextRowKey&) const = default;
};

struct TextRow {
  TextRowKey key;
  TextCell cells[81];
};

enum class LineKind : uint8_t { kText, kGraphics256, kGraphics16, kBlank };
// Dots of a line of this kind: the text width for text, the graphics width otherwise (timing.h).
constexpr int LineWidth(LineKind k) { return k == LineKind::kText ? kTextWidth : kGraphicsWidth; }
LineKind KindOf(const Blocks& b);
// The same with the display enabled by the attribute index, whatever its bit 5 holds.
LineKind KindWithPaletteSource(const Blocks& b);

class Renderer {
 public:
  // At the start of vertical retrace: the start address of the next frame.
  void Latch(const Blocks& b);
  // Scan line y (0..399) at its start; out (LineWidth of the returned kind dots) may be null for
  // timing only. frame is the number of the frame being scanned (for blinking). changed tells whether
  // anything of the blocks changed since the last line (a graphics line may then be copied).
  // packed, when given: where a 256-colour line may go instead as the bytes R, G, B of its dots (with up
  // to kPackSlack bytes past them written and left undefined); LastLinePacked tells whether it went there.
  LineKind Line(const Blocks& b, int y, int64_t frame, uint32_t* out, bool changed, uint8_t* packed = nullptr);

  // The line produced last, drawn again from the blocks as they are now and as if the attribute index
  // bit 5 were set (out: LineWidth of the returned kind dots). Nothing kept from line to line changes.
  LineKind Redraw(const Blocks& b, int64_t frame, uint32_t* out) const;

  // The last line produced was changed after it was drawn (blanked in part): no line is copied from it.
  void LastLineAltered() { have_last_ = false; }
  // The last line produced is a copy of the line produced before it (the same dots, in the same width).
  bool LastLineCopied() const { return copied_; }
  // The last line produced went into `packed` (drawn there, or copied there from the line before).
  bool LastLinePacked() const { return line_packed_; }

  uint16_t RowAddress() const { return row_ma_; }
  uint8_t RowScan() const { return row_scan_; }

 private:
  void Advance(const Blocks& b, int y);

  uint16_t latched_start_ = 0;
  uint16_t row_ma_ = 0;        // memory address count at the start of the current character row
  uint8_t row_scan_ = 0;       // 0..31, the line within the character row
  bool double_second_ = false; // double scan: the next line repeats this one
  bool below_split_ = false;   // the line compare line has passed in this frame


  // The text row of the last text line produced (valid_row_ false: none in this frame).
  bool valid_row_ = false;
  TextRow row_;

  // Whether the inputs of a 256-colour line are those of the last one kept in last_256_ (which become
  // the kept ones when not; changed as for Line), and that line drawn from them.
  bool Same256Inputs(const Blocks& b, uint16_t ma, int shift, bool changed);
  void Draw256(int shift, uint32_t* out);
  void Draw256Packed(int shift, uint8_t* out);

  // The last graphics line produced, for copying when nothing changed.
  bool have_last_ = false;
  LineKind last_kind_ = LineKind::kBlank;
  uint16_t last_ma_ = 0;
  int last_shift_ = 0;
  const uint32_t* last_out_ = nullptr;
  const uint8_t* last_packed_ = nullptr;  // where that line went as R, G, B bytes (null: into last_out_)
  bool copied_ = false;
  bool line_packed_ = false;

  // The inputs of the last 256-colour line produced (have_256_: it was the line just before).
  struct Inputs256 {
    uint32_t words[81];      // the planes' words of its character clocks
    uint32_t rgb[256];       // the DAC's colours
    uint8_t pixel_mask = 0;
    // rgb[i] as the bytes R, G, B, R, G, B of its two dots (and two 0 bytes), once worked out.
    uint64_t rgb6[256];
    bool rgb6_known = false;
  };
  bool have_256_ = false;
  Inputs256 last_256_{};
};

// The line renderers themselves, from a memory address count, for a given shift in dots. A text line
// is its row fetched (FetchTextRow, for the key of TextRowKeyOf) and then drawn (DrawTextLine).
TextRowKey TextRowKeyOf(const Blocks& b, uint16_t ma, int shift, bool blink_visible);
void FetchTextRow(const Blocks& b, const TextRowKey& key, TextRow& row);
void DrawTextLine(const Blocks& b, const TextRow& row, uint8_t row_scan, bool cursor_visible, uint32_t* out);
void RenderTextLine(const Blocks& b, uint16_t ma, uint8_t row_scan, int shift, bool blink_visible,
                    bool cursor_visible, uint32_t* out);
void RenderGraphics256Line(const Blocks& b, uint16_t ma, int shift, uint32_t* out);
void RenderGraphics16Line(const Blocks& b, uint16_t ma, int shift, uint32_t* out);

}  // namespace pc::vga
