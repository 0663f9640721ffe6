#include "platform/vga/attr.h"

namespace pc::vga {

void AttributeController::Write(uint8_t v) {
  if (!regs.flip_flop_data) {
    regs.index = v & 0x3F;
    regs.flip_flop_data = true;
    return;
  }
  regs.flip_flop_data = false;
  const uint8_t i = regs.index & 0x1F;
  if (i < 16) {
    regs.palette[i] = v & 0x3F;
    return;
  }
  switch (i) {
    case 0x10: regs.mode_control = v & 0xEF; break;
    case 0x11: regs.overscan = v; break;
    case 0x12: regs.color_plane_enable = v & 0x3F; break;
    case 0x13: regs.pel_panning = v & 0x0F; break;
    case 0x14: regs.color_select = v & 0x0F; break;
    default: break;
  }
}

uint8_t AttributeController::ReadData() const {
  const uint8_t i = regs.index & 0x1F;
  if (i < 16) return regs.palette[i];
  switch (i) {
    case 0x10: return regs.mode_control;
    case 0x11: return regs.overscan;
    case 0x12: return regs.color_plane_enable;
    case 0x13: return regs.pel_panning;
    case 0x14: return regs.color_select;
    default: return 0xFF;
  }
}

}  // namespace pc::vga
