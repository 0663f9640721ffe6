#include "platform/vga/render.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace pc::vga {
namespace {

// Dots of shift for the pel panning value of a text line: 8 and above none, 0..7 one to eight.
int TextShift(uint8_t pan) { return pan >= 8 ? 0 : pan + 1; }

// For each glyph byte, the eight dots as all-ones (foreground) or zero (background) masks.
struct DotMasks {
  alignas(32) uint32_t dots[256][8];
  constexpr DotMasks() : dots() {
    for (int g = 0; g < 256; ++g)
      for (int d = 0; d < 8; ++d) dots[g][d] = ((g >> (7 - d)) & 1) ? 0xFFFFFFFFu : 0u;
  }
};
constexpr DotMasks kDotMasks;

}  // namespace

LineKind KindWithPaletteSource(const Blocks& b) {
  if (b.seq.ScreenOff()) return LineKind::kBlank;
  if (!b.attr.Graphics()) return LineKind::kText;
  return b.attr.EightBitColor() ? LineKind::kGraphics256 : LineKind::kGraphics16;
}

LineKind KindOf(const Blocks& b) { return b.attr.DisplayEnabled() ? KindWithPaletteSource(b) : LineKind::kBlank; }

void Renderer::Latch(const Blocks& b) { latched_start_ = b.crtc.StartAddress(); }

void Renderer::Advance(const Blocks& b, int y) {
  if (y == 0) {
    row_ma_ = latched_start_;
    row_scan_ = b.crtc.PresetRowScan();
    double_second_ = false;
    below_split_ = false;
    return;
  }
  if (y - 1 == b.crtc.LineCompare()) {
    row_ma_ = 0;
    row_scan_ = 0;
    double_second_ = false;
    below_split_ = true;
    return;
  }
  if (b.crtc.DoubleScan()) {
    double_second_ = !double_second_;
    if (double_second_) return;
  }
  if (row_scan_ == b.crtc.MaxScanLine()) {
    row_scan_ = 0;
    row_ma_ = static_cast<uint16_t>(row_ma_ + 2 * b.crtc.regs.offset);
  } else {
    row_scan_ = (row_scan_ + 1) & 0x1F;
  }
}

LineKind Renderer::Line(const Blocks& b, int y, int64_t frame, uint32_t* out, bool changed, uint8_t* packed) {
  Advance(b, y);
  if (y == 0) valid_row_ = false;
  copied_ = false;
  line_packed_ = false;
  const LineKind kind = KindOf(b);
  if (!out) {
    have_last_ = false;
    have_256_ = false;
    return kind;
  }
  const bool unpanned = below_split_ && b.attr.PanningCompatibility();
  const uint8_t pan = unpanned ? 0 : b.attr.regs.pel_panning;
  switch (kind) {
    case LineKind::kText: {
      const TextRowKey key = TextRowKeyOf(b, row_ma_, unpanned ? 0 : TextShift(pan), ((frame >> 4) & 1) == 0);
      if (!valid_row_ || !(row_.key == key)) {
        FetchTextRow(b, key, row_);
        valid_row_ = true;
      }
      DrawTextLine(b, row_, row_scan_, ((frame >> 3) & 1) == 0, out);
      have_last_ = false;
      have_256_ = false;
      return kind;
    }
    case LineKind::kBlank:
      std::fill(out, out + LineWidth(kind), 0u);
      have_last_ = false;
      have_256_ = false;
      return kind;
    default:
      break;
  }
  const int shift = kind == LineKind::kGraphics256 ? 2 * ((pan & 7) >> 1) : (pan & 7);
  if (kind == LineKind::kGraphics256) {
    // A 256-colour line is its words, the DAC and the pixel mask: the same as the line before (a doubled
    // line, a line of a picture that repeats itself) it is that line's copy.
    // (With nothing changed since that line, at the same address count, its kept inputs are still these.)
    const bool unchanged = have_256_ && !changed && last_ma_ == row_ma_ && last_shift_ == shift;
    const bool same = unchanged || Same256Inputs(b, row_ma_, shift, changed);  // last_256_ holds this line's inputs
    // (A line that went out as bytes is copied only as bytes.)
    if (same && have_last_ && (packed || !last_packed_)) {
      if (packed && last_packed_) {
        std::memcpy(packed, last_packed_, 3 * static_cast<size_t>(LineWidth(kind)));
        line_packed_ = true;
      } else if (out != last_out_) {
        // (Drawn into the same row as the line before, it is there already.)
        std::memcpy(out, last_out_, sizeof(uint32_t) * LineWidth(kind));
      }
      copied_ = true;
    } else if (packed) {
      Draw256Packed(shift, packed);
      line_packed_ = true;
    } else {
      Draw256(shift, out);
    }
    have_256_ = true;
  } else if (have_last_ && !last_packed_ && !changed && last_kind_ == kind && last_ma_ == row_ma_ &&
             last_shift_ == shift) {
    if (out != last_out_) std::memcpy(out, last_out_, sizeof(uint32_t) * LineWidth(kind));
    copied_ = true;
    have_256_ = false;
  } else {
    RenderGraphics16Line(b, row_ma_, shift, out);
    have_256_ = false;
  }
  have_last_ = true;
  last_kind_ = kind;
  last_ma_ = row_ma_;
  last_shift_ = shift;
  last_out_ = out;
  last_packed_ = line_packed_ ? packed : nullptr;
  return kind;
}

LineKind Renderer::Redraw(const Blocks& b, int64_t frame, uint32_t* out) const {
  const LineKind kind = KindWithPaletteSource(b);
  const bool unpanned = below_split_ && b.attr.PanningCompatibility();
  const uint8_t pan = unpanned ? 0 : b.attr.regs.pel_panning;
  switch (kind) {
    case LineKind::kText:
      RenderTextLine(b, row_ma_, row_scan_, unpanned ? 0 : TextShift(pan), ((frame >> 4) & 1) == 0,
                     ((frame >> 3) & 1) == 0, out);
      break;
    case LineKind::kGraphics256: RenderGraphics256Line(b, row_ma_, 2 * ((pan & 7) >> 1), out); break;
    case LineKind::kGraphics16: RenderGraphics16Line(b, row_ma_, pan & 7, out); break;
    case LineKind::kBlank: std::fill(out, out + LineWidth(kind), 0u); break;
  }
  return kind;
}

namespace {

// Calls f with the addressing mode as a std::integral_constant.
template <typename F>
void WithAddressing(Addressing addressing, F&& f) {
  switch (addressing) {
    case Addressing::kDoubleword: f(std::integral_constant<Addressing, Addressing::kDoubleword>{}); break;
    case Addressing::kByte: f(std::integral_constant<Addressing, Addressing::kByte>{}); break;
    case Addressing::kWordWrap15: f(std::integral_constant<Addressing, Addressing::kWordWrap15>{}); break;
    default: f(std::integral_constant<Addressing, Addressing::kWordWrap13>{}); break;
  }
}

// The four planes at the plane offset that address count ma reads.
template <Addressing kMode>
uint32_t FetchWord(const uint32_t* slots, uint16_t ma) {
  return slots[VideoMemory::Slot(AddressIn<kMode>(ma))];
}

template <Addressing kMode>
void FetchCells(const uint32_t* slots, const TextRowKey& key, TextCell* cells) {
  const uint8_t bg_mask = (key.attr_mode & 0x08) ? 0x07 : 0x0F;  // with blink on: background 0..7
  const bool line_graphics = (key.attr_mode & 0x04) != 0;
  const int count = key.shift ? 81 : 80;
  for (int i = 0; i < count; ++i) {
    const uint16_t ma = static_cast<uint16_t>(key.ma + i);
    const uint32_t w = FetchWord<kMode>(slots, ma);
    const uint8_t ch = static_cast<uint8_t>(w);
    const uint8_t at = static_cast<uint8_t>(w >> 8);
    TextCell& c = cells[i];
    c.glyph = static_cast<uint16_t>(((at & 0x08) ? key.font_a : key.font_b) + ch * 32);
    c.fg = at & 0x0F;
    c.bg = static_cast<uint8_t>((at >> 4) & bg_mask);
    c.keep = key.blink_hide && (at & 0x80) ? 0x00 : 0xFF;  // attribute bit 7 hides it in the off phase
    c.underline = (at & 0x77) == 0x01 ? 0xFF : 0x00;
    c.cursor = ma == key.cursor ? 0xFF : 0x00;
    c.ninth = line_graphics && (ch & 0xE0) == 0xC0;
  }
}

// The nine dots of a cell from its glyph line's dot masks.
inline void PutCellDots(const uint32_t* __restrict mask, uint32_t fg_rgb, uint32_t bg_rgb, uint8_t ninth,
                        uint32_t* __restrict p) {
  const uint32_t diff = fg_rgb ^ bg_rgb;
  for (int d = 0; d < 8; ++d) p[d] = bg_rgb ^ (diff & mask[d]);
  // The ninth dot: the eighth repeated for the line-graphics characters C0h..DFh, else background.
  p[8] = bg_rgb ^ (diff & mask[7] & -static_cast<uint32_t>(ninth));
}

}  // namespace

TextRowKey TextRowKeyOf(const Blocks& b, uint16_t ma, int shift, bool blink_visible) {
  TextRowKey k;
  k.memory_stores = b.memory.Stores();
  k.ma = ma;
  k.font_a = b.seq.FontOffsetA();
  k.font_b = b.seq.FontOffsetB();
  k.cursor = b.crtc.CursorLocation();
  k.shift = static_cast<uint8_t>(shift);
  k.addressing = b.crtc.AddressingMode();
  k.attr_mode = b.attr.regs.mode_control & 0x0C;
  k.blink_hide = b.attr.Blink() && !blink_visible;
  return k;
}

void FetchTextRow(const Blocks& b, const TextRowKey& key, TextRow& row) {
  row.key = key;
  WithAddressing(key.addressing, [&](auto mode) { FetchCells<decltype(mode)::value>(b.memory.Slots(), key, row.cells); });
}

void DrawTextLine(const Blocks& b, const TextRow& row, uint8_t row_scan, bool cursor_visible, uint32_t* out) {
  uint32_t colors[16];
  for (uint8_t c = 0; c < 16; ++c) colors[c] = b.dac.Color(b.attr.DacIndex(c));
  const uint32_t* __restrict slots = b.memory.Slots();
  const TextCell* __restrict cells = row.cells;
  const uint8_t scan = row_scan & 0x1F;
  const CrtcRegs& crtc = b.crtc.regs;
  const uint8_t underline_line = scan == (crtc.underline_location & 0x1F) ? 0xFF : 0x00;
  const bool cursor_on = cursor_visible && !(crtc.cursor_start & 0x20) && scan >= (crtc.cursor_start & 0x1F) &&
                         scan <= (crtc.cursor_end & 0x1F);
  const uint8_t cursor_line = cursor_on ? 0xFF : 0x00;
  // Unshifted, the 80 cells go straight out; shifted, 81 cells go through a line buffer.
  const int shift = row.key.shift;
  uint32_t line[81 * 9];
  uint32_t* __restrict p = shift ? line : out;
  const int count = shift ? 81 : 80;
  for (int i = 0; i < count; ++i, p += 9) {
    const TextCell c = cells[i];
    // The glyph line: hidden by blink, all dots on the underline line and the cursor lines.
    const uint8_t glyph = static_cast<uint8_t>(((slots[VideoMemory::Slot(static_cast<uint16_t>(c.glyph + scan))] >> 16) & c.keep) |
                                               (c.underline & underline_line) | (c.cursor & cursor_line));
    PutCellDots(kDotMasks.dots[glyph], colors[c.fg], colors[c.bg], c.ninth, p);
  }
  if (shift) std::memcpy(out, line + shift, sizeof(uint32_t) * kTextWidth);
}

void RenderTextLine(const Blocks& b, uint16_t ma, uint8_t row_scan, int shift, bool blink_visible,
                    bool cursor_visible, uint32_t* out) {
  TextRow row;
  FetchTextRow(b, TextRowKeyOf(b, ma, shift, blink_visible), row);
  DrawTextLine(b, row, row_scan, cursor_visible, out);
}

namespace {

// Unshifted, 80 character clocks go straight out; shifted, 81 go through a line buffer.
template <typename F>
void GraphicsClocks(int shift, uint32_t* out, F&& clocks) {
  if (!shift) {
    clocks(80, out);
    return;
  }
  uint32_t line[81 * 8];
  clocks(81, line);
  std::memcpy(out, line + shift, sizeof(uint32_t) * kGraphicsWidth);
}

}  // namespace

namespace {

// The words of count character clocks of a graphics line from address count ma (one plane a byte).
void FetchWords(const Blocks& b, uint16_t ma, int count, uint32_t* words) {
  const uint32_t* slots = b.memory.Slots();
  // Doubleword addressing reads slot ma (mod 4000h) at count ma: a run of slots unless it wraps.
  static_assert(VideoMemory::Slot(AddressIn<Addressing::kDoubleword>(0x1234)) == 0x1234);
  if (b.crtc.AddressingMode() == Addressing::kDoubleword && (ma & 0x3FFF) + count <= 0x4000) {
    std::memcpy(words, slots + (ma & 0x3FFF), sizeof(uint32_t) * count);
    return;
  }
  WithAddressing(b.crtc.AddressingMode(), [&](auto mode) {
    for (int i = 0; i < count; ++i) words[i] = FetchWord<decltype(mode)::value>(slots, static_cast<uint16_t>(ma + i));
  });
}

// count character clocks of a 256-colour line from their words into p: each plane's byte through the
// pixel mask to the DAC, each colour as two dots stored at once.
void Draw256Clocks(const uint32_t* __restrict words, int count, const uint32_t* __restrict rgb, uint8_t pixel_mask,
                   uint32_t* __restrict p) {
  const uint32_t mask = pixel_mask * 0x01010101u;
  auto dots = [](uint32_t* __restrict at, uint32_t c) {
    const uint64_t two = c * 0x100000001ull;
    std::memcpy(at, &two, sizeof two);
  };
  for (int i = 0; i < count; ++i, p += 8) {
    const uint32_t w = words[i] & mask;
    dots(p, rgb[w & 0xFF]);
    dots(p + 2, rgb[(w >> 8) & 0xFF]);
    dots(p + 4, rgb[(w >> 16) & 0xFF]);
    dots(p + 6, rgb[w >> 24]);
  }
}

int ClocksFor(int shift) { return shift ? 81 : 80; }

}  // namespace

void RenderGraphics256Line(const Blocks& b, uint16_t ma, int shift, uint32_t* out) {
  uint32_t words[81];
  FetchWords(b, ma, ClocksFor(shift), words);
  GraphicsClocks(shift, out, [&](int count, uint32_t* p) { Draw256Clocks(words, count, b.dac.rgb, b.dac.regs.pixel_mask, p); });
}

bool Renderer::Same256Inputs(const Blocks& b, uint16_t ma, int shift, bool changed) {
  const int count = ClocksFor(shift);
  uint32_t words[81];
  FetchWords(b, ma, count, words);
  // Nothing changed since the last 256-colour line: the DAC and the mask are those kept.
  const bool same_colours = have_256_ && (!changed || (last_256_.pixel_mask == b.dac.regs.pixel_mask &&
                                                       std::memcmp(b.dac.rgb, last_256_.rgb, sizeof last_256_.rgb) == 0));
  const bool same = same_colours && last_shift_ == shift && std::memcmp(words, last_256_.words, sizeof(uint32_t) * count) == 0;
  if (!same) {
    std::memcpy(last_256_.words, words, sizeof(uint32_t) * count);
    if (!same_colours) {
      std::memcpy(last_256_.rgb, b.dac.rgb, sizeof last_256_.rgb);
      last_256_.pixel_mask = b.dac.regs.pixel_mask;
      last_256_.rgb6_known = false;
    }
  }
  return same;
}

void Renderer::Draw256(int shift, uint32_t* out) {
  GraphicsClocks(shift, out, [&](int count, uint32_t* p) {
    Draw256Clocks(last_256_.words, count, last_256_.rgb, last_256_.pixel_mask, p);
  });
}

namespace {

// count character clocks of a 256-colour line as Draw256Clocks draws them, as the bytes R, G, B of each
// dot: each colour's six bytes stored at once (with two bytes more, which the next store overwrites).
void Draw256ClocksPacked(const uint32_t* __restrict words, int count, const uint64_t* __restrict rgb6,
                         uint8_t pixel_mask, uint8_t* __restrict p) {
  const uint32_t mask = pixel_mask * 0x01010101u;
  for (int i = 0; i < count; ++i, p += 24) {
    const uint32_t w = words[i] & mask;
    std::memcpy(p, &rgb6[w & 0xFF], 8);
    std::memcpy(p + 6, &rgb6[(w >> 8) & 0xFF], 8);
    std::memcpy(p + 12, &rgb6[(w >> 16) & 0xFF], 8);
    std::memcpy(p + 18, &rgb6[w >> 24], 8);
  }
}

}  // namespace

void Renderer::Draw256Packed(int shift, uint8_t* out) {
  if (!last_256_.rgb6_known) {
    for (int i = 0; i < 256; ++i) {
      const uint32_t c = last_256_.rgb[i];
      const uint64_t three = ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
      last_256_.rgb6[i] = three | (three << 24);
    }
    last_256_.rgb6_known = true;
  }
  if (!shift) {
    Draw256ClocksPacked(last_256_.words, 80, last_256_.rgb6, last_256_.pixel_mask, out);
    return;
  }
  uint8_t line[81 * 24 + 8];
  Draw256ClocksPacked(last_256_.words, 81, last_256_.rgb6, last_256_.pixel_mask, line);
  std::memcpy(out, line + 3 * shift, 3 * static_cast<size_t>(kGraphicsWidth));
}

void RenderGraphics16Line(const Blocks& b, uint16_t ma, int shift, uint32_t* out) {
  uint32_t colors[16];
  for (uint8_t c = 0; c < 16; ++c) colors[c] = b.dac.Color(b.attr.DacIndex(c));
  const uint32_t* slots = b.memory.Slots();
  GraphicsClocks(shift, out, [&](int count, uint32_t* __restrict p) {
    WithAddressing(b.crtc.AddressingMode(), [&](auto mode) {
      for (int i = 0; i < count; ++i, p += 8) {
        const uint32_t w = FetchWord<decltype(mode)::value>(slots, static_cast<uint16_t>(ma + i));
        for (int d = 0; d < 8; ++d) {
          const unsigned bit = 7 - d;
          const unsigned c = ((w >> bit) & 1) | ((w >> (bit + 8 - 1)) & 2) | ((w >> (bit + 16 - 2)) & 4) |
                             ((w >> (bit + 24 - 3)) & 8);
          p[d] = colors[c];
        }
      }
    });
  });
}

}  // namespace pc::vga
