#include "platform/vga/gc.h"

namespace pc::vga {
namespace {

// Each of bits 0..3 of b widened to a whole plane byte of 00h or FFh.
uint32_t Expand(uint8_t b) {
  uint32_t r = 0;
  for (int p = 0; p < 4; ++p) {
    if (b & (1 << p)) r |= 0xFFu << (8 * p);
  }
  return r;
}

constexpr uint32_t Spread(uint8_t v) { return v * 0x01010101u; }

}  // namespace

uint8_t GraphicsController::ReadData() const {
  switch (regs.index) {
    case 0: return regs.set_reset;
    case 1: return regs.enable_set_reset;
    case 2: return regs.color_compare;
    case 3: return regs.data_rotate;
    case 4: return regs.read_map_select;
    case 5: return regs.mode;
    case 6: return regs.misc;
    case 7: return regs.color_dont_care;
    case 8: return regs.bit_mask;
    default: return 0xFF;
  }
}

void GraphicsController::WriteData(uint8_t v) {
  switch (regs.index) {
    case 0: regs.set_reset = v & 0x0F; break;
    case 1: regs.enable_set_reset = v & 0x0F; break;
    case 2: regs.color_compare = v & 0x0F; break;
    case 3: regs.data_rotate = v & 0x1F; break;
    case 4: regs.read_map_select = v & 0x03; break;
    case 5: regs.mode = v & 0x7B; break;
    case 6: regs.misc = v & 0x0F; break;
    case 7: regs.color_dont_care = v & 0x0F; break;
    case 8: regs.bit_mask = v; break;
    default: break;
  }
}

uint32_t GraphicsController::WriteData(uint8_t value, uint32_t latches) const {
  const unsigned rotate = regs.data_rotate & 7;
  const uint8_t rotated = static_cast<uint8_t>((value >> rotate) | (value << ((8 - rotate) & 7)));
  uint32_t data;
  uint32_t mask = Spread(regs.bit_mask);
  switch (WriteMode()) {
    case 1:
      return latches;
    case 2:
      data = Expand(value & 0x0F);
      break;
    case 3:
      data = Expand(regs.set_reset);
      mask &= Spread(rotated);
      break;
    default: {
      const uint32_t sr = Expand(regs.enable_set_reset);
      data = (Expand(regs.set_reset) & sr) | (Spread(rotated) & ~sr);
      break;
    }
  }
  switch ((regs.data_rotate >> 3) & 3) {
    case 1: data &= latches; break;
    case 2: data |= latches; break;
    case 3: data ^= latches; break;
    default: break;
  }
  return (data & mask) | (latches & ~mask);
}

uint8_t GraphicsController::CompareColor(uint32_t latches) const {
  uint8_t differ = 0;
  for (int p = 0; p < 4; ++p) {
    if (!(regs.color_dont_care & (1 << p))) continue;
    const uint8_t plane = static_cast<uint8_t>(latches >> (8 * p));
    const uint8_t want = (regs.color_compare & (1 << p)) ? 0xFF : 0x00;
    differ |= plane ^ want;
  }
  return static_cast<uint8_t>(~differ);
}

}  // namespace pc::vga
