// The scan-line renderer: one displayed scan line at a time, from the state of the adapter's blocks
// at the start of that line.
//
// The renderer keeps the CRTC's counters from line to line: the memory address count of the current
// character row and its row scan counter. At line 0 they start from the start address and the preset
// row scan latched at the last vertical retrace. At the start of every further line:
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
#pragma once

#include <cstdint>

#include "platform/vga/attr.h"
#include "platform/vga/crtc.h"
#include "platform/vga/dac.h"
#include "platform/vga/gc.h"
#include "platform/vga/memory.h"
#include "platform/vga/seq.h"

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

enum class LineKind : uint8_t { kText, kGraphics256, kGraphics16, kBlank };
// Dots of a line of this kind: 720 for text, 640 otherwise.
constexpr int LineWidth(LineKind k) { return k == LineKind::kText ? 720 : 640; }
LineKind KindOf(const Blocks& b);

class Renderer {
 public:
  // At the start of vertical retrace: the start address and preset row scan of the next frame.
  void Latch(const Blocks& b);
  // Scan line y (0..399) at its start; out (LineWidth of the returned kind dots) may be null for
  // timing only. frame is the number of the frame being scanned (for blinking). changed tells whether
  // anything of the blocks changed since the last line (a graphics line may then be copied).
  LineKind Line(const Blocks& b, int y, int64_t frame, uint32_t* out, bool changed);

  uint16_t RowAddress() const { return row_ma_; }
  uint8_t RowScan() const { return row_scan_; }

 private:
  void Advance(const Blocks& b, int y);

  uint16_t latched_start_ = 0;
  uint8_t latched_preset_ = 0;
  uint16_t row_ma_ = 0;        // memory address count at the start of the current character row
  uint8_t row_scan_ = 0;       // 0..31, the line within the character row
  bool double_second_ = false; // double scan: the next line repeats this one
  bool below_split_ = false;   // the line compare line has passed in this frame

  // The last graphics line produced, for copying when nothing changed.
  bool have_last_ = false;
  LineKind last_kind_ = LineKind::kBlank;
  uint16_t last_ma_ = 0;
  int last_shift_ = 0;
  const uint32_t* last_out_ = nullptr;
};

// The line renderers themselves, from a memory address count, for a given shift in dots.
void RenderTextLine(const Blocks& b, uint16_t ma, uint8_t row_scan, int shift, bool blink_visible,
                    bool cursor_visible, uint32_t* out);
void RenderGraphics256Line(const Blocks& b, uint16_t ma, int shift, uint32_t* out);
void RenderGraphics16Line(const Blocks& b, uint16_t ma, int shift, uint32_t* out);

}  // namespace pc::vga
