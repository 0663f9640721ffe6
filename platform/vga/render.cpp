#include "platform/vga/render.h"

#include <algorithm>
#include <cstring>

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

LineKind KindOf(const Blocks& b) {
  if (b.seq.ScreenOff() || !b.attr.DisplayEnabled()) return LineKind::kBlank;
  if (!b.attr.Graphics()) return LineKind::kText;
  return b.attr.EightBitColor() ? LineKind::kGraphics256 : LineKind::kGraphics16;
}

void Renderer::Latch(const Blocks& b) {
  latched_start_ = b.crtc.StartAddress();
  latched_preset_ = b.crtc.PresetRowScan();
}

void Renderer::Advance(const Blocks& b, int y) {
  if (y == 0) {
    row_ma_ = latched_start_;
    row_scan_ = latched_preset_;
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

LineKind Renderer::Line(const Blocks& b, int y, int64_t frame, uint32_t* out, bool changed) {
  Advance(b, y);
  const LineKind kind = KindOf(b);
  if (!out) {
    have_last_ = false;
    return kind;
  }
  const bool unpanned = below_split_ && b.attr.PanningCompatibility();
  const uint8_t pan = unpanned ? 0 : b.attr.regs.pel_panning;
  switch (kind) {
    case LineKind::kText:
      RenderTextLine(b, row_ma_, row_scan_, unpanned ? 0 : TextShift(pan), ((frame >> 4) & 1) == 0,
                     ((frame >> 3) & 1) == 0, out);
      have_last_ = false;
      return kind;
    case LineKind::kBlank:
      std::fill(out, out + LineWidth(kind), 0u);
      have_last_ = false;
      return kind;
    default:
      break;
  }
  const int shift = kind == LineKind::kGraphics256 ? 2 * ((pan & 7) >> 1) : (pan & 7);
  if (have_last_ && !changed && last_kind_ == kind && last_ma_ == row_ma_ && last_shift_ == shift) {
    std::memcpy(out, last_out_, sizeof(uint32_t) * LineWidth(kind));
  } else if (kind == LineKind::kGraphics256) {
    RenderGraphics256Line(b, row_ma_, shift, out);
  } else {
    RenderGraphics16Line(b, row_ma_, shift, out);
  }
  have_last_ = true;
  last_kind_ = kind;
  last_ma_ = row_ma_;
  last_shift_ = shift;
  last_out_ = out;
  return kind;
}

namespace {

enum class Addressing { kDoubleword, kWord, kByte };

template <Addressing kMode>
uint16_t AddressOf(uint16_t ma, unsigned wrap_bit) {
  if constexpr (kMode == Addressing::kDoubleword) return static_cast<uint16_t>(ma << 2);
  if constexpr (kMode == Addressing::kByte) return ma;
  return static_cast<uint16_t>((ma << 1) | ((ma >> wrap_bit) & 1));
}

struct TextLine {
  const uint32_t* words;
  uint32_t colors[16];
  uint16_t font_a, font_b, cursor;
  uint8_t scan;
  unsigned wrap_bit;
  uint8_t bg_mask;     // 07h with blink on, else 0Fh
  uint8_t blink_hide;  // FFh in the blink off phase with blink on, else 0
  uint32_t line_graphics;  // all ones with the line-graphics ninth dot on
  bool underline_line, cursor_line;
};

template <Addressing kMode>
void TextCells(const TextLine& t, uint16_t ma, int cells, uint32_t* __restrict p) {
  // Locals, so that the stores into the line cannot be taken to change them.
  const uint32_t* __restrict words = t.words;
  uint32_t colors[16];
  std::memcpy(colors, t.colors, sizeof colors);
  const uint16_t font_a = t.font_a, font_b = t.font_b, cursor = t.cursor;
  const uint8_t scan = t.scan, bg_mask = t.bg_mask, blink_hide = t.blink_hide;
  const unsigned wrap_bit = t.wrap_bit;
  const uint32_t line_graphics = t.line_graphics;
  const bool underline_line = t.underline_line, cursor_line = t.cursor_line;
  for (int i = 0; i < cells; ++i, p += 9) {
    const uint16_t count = static_cast<uint16_t>(ma + i);
    const uint32_t w = words[AddressOf<kMode>(count, wrap_bit)];
    const uint8_t ch = static_cast<uint8_t>(w);
    const uint8_t at = static_cast<uint8_t>(w >> 8);
    const uint16_t glyph_at = static_cast<uint16_t>(((at & 0x08) ? font_a : font_b) + ch * 32 + scan);
    uint8_t glyph = static_cast<uint8_t>(words[glyph_at] >> 16);
    // With blink on: background 0..7, and attribute bit 7 hides the character in the off phase.
    const uint8_t bg = static_cast<uint8_t>((at >> 4) & bg_mask);
    glyph &= static_cast<uint8_t>(~(blink_hide & -(at >> 7)));
    if (underline_line && (at & 0x77) == 0x01) glyph = 0xFF;
    if (cursor_line && count == cursor) glyph = 0xFF;
    const uint32_t fg_rgb = colors[at & 0x0F], bg_rgb = colors[bg];
    const uint32_t diff = fg_rgb ^ bg_rgb;
    const uint32_t* mask = kDotMasks.dots[glyph];
    for (int d = 0; d < 8; ++d) p[d] = bg_rgb ^ (diff & mask[d]);
    // The ninth dot: the eighth repeated for the line-graphics characters C0h..DFh, else background.
    const uint32_t ninth = line_graphics & -static_cast<uint32_t>((ch & 0xE0) == 0xC0) & mask[7];
    p[8] = bg_rgb ^ (diff & ninth);
  }
}

}  // namespace

void RenderTextLine(const Blocks& b, uint16_t ma, uint8_t row_scan, int shift, bool blink_visible,
                    bool cursor_visible, uint32_t* out) {
  TextLine t;
  for (uint8_t c = 0; c < 16; ++c) t.colors[c] = b.dac.Color(b.attr.DacIndex(c));
  t.words = b.memory.Words();
  t.font_a = b.seq.FontOffsetA();
  t.font_b = b.seq.FontOffsetB();
  t.scan = row_scan & 0x1F;
  t.wrap_bit = (b.crtc.regs.mode_control & 0x20) ? 15 : 13;
  t.bg_mask = b.attr.Blink() ? 0x07 : 0x0F;
  t.blink_hide = b.attr.Blink() && !blink_visible ? 0xFF : 0x00;
  t.line_graphics = b.attr.LineGraphics() ? 0xFFFFFFFFu : 0u;
  t.underline_line = t.scan == (b.crtc.regs.underline_location & 0x1F);
  t.cursor = b.crtc.CursorLocation();
  t.cursor_line = cursor_visible && !(b.crtc.regs.cursor_start & 0x20) && t.scan >= (b.crtc.regs.cursor_start & 0x1F) &&
                  t.scan <= (b.crtc.regs.cursor_end & 0x1F);
  // Unshifted, the 80 cells go straight out; shifted, 81 cells go through a line buffer.
  uint32_t line[81 * 9];
  uint32_t* target = shift ? line : out;
  const int cells = shift ? 81 : 80;
  if (b.crtc.DoublewordMode()) {
    TextCells<Addressing::kDoubleword>(t, ma, cells, target);
  } else if (b.crtc.ByteMode()) {
    TextCells<Addressing::kByte>(t, ma, cells, target);
  } else {
    TextCells<Addressing::kWord>(t, ma, cells, target);
  }
  if (shift) std::memcpy(out, line + shift, sizeof(uint32_t) * 720);
}

void RenderGraphics256Line(const Blocks& b, uint16_t ma, int shift, uint32_t* out) {
  constexpr int kClocks = 81;
  uint32_t line[kClocks * 8];
  const uint32_t* words = b.memory.Words();
  const uint32_t* rgb = b.dac.rgb;
  const uint8_t mask = b.dac.regs.pixel_mask;
  uint32_t* p = line;
  for (int i = 0; i < kClocks; ++i, p += 8) {
    const uint32_t w = words[b.crtc.Address(static_cast<uint16_t>(ma + i))];
    const uint32_t c0 = rgb[(w & 0xFF) & mask], c1 = rgb[((w >> 8) & 0xFF) & mask];
    const uint32_t c2 = rgb[((w >> 16) & 0xFF) & mask], c3 = rgb[(w >> 24) & mask];
    p[0] = p[1] = c0;
    p[2] = p[3] = c1;
    p[4] = p[5] = c2;
    p[6] = p[7] = c3;
  }
  std::memcpy(out, line + shift, sizeof(uint32_t) * 640);
}

void RenderGraphics16Line(const Blocks& b, uint16_t ma, int shift, uint32_t* out) {
  constexpr int kClocks = 81;
  uint32_t colors[16];
  for (uint8_t c = 0; c < 16; ++c) colors[c] = b.dac.Color(b.attr.DacIndex(c));
  uint32_t line[kClocks * 8];
  const uint32_t* words = b.memory.Words();
  uint32_t* p = line;
  for (int i = 0; i < kClocks; ++i, p += 8) {
    const uint32_t w = words[b.crtc.Address(static_cast<uint16_t>(ma + i))];
    for (int d = 0; d < 8; ++d) {
      const unsigned bit = 7 - d;
      const unsigned c = ((w >> bit) & 1) | ((w >> (bit + 8 - 1)) & 2) | ((w >> (bit + 16 - 2)) & 4) |
                         ((w >> (bit + 24 - 3)) & 8);
      p[d] = colors[c];
    }
  }
  std::memcpy(out, line + shift, sizeof(uint32_t) * 640);
}

}  // namespace pc::vga
