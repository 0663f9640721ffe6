#include "platform/vga/crtc.h"

namespace pc::vga {

uint8_t* Crtc::Reg(uint8_t index) {
  CrtcRegs& r = regs;
  uint8_t* const table[25] = {
      &r.horizontal_total, &r.horizontal_display_end, &r.start_h_blank, &r.end_h_blank, &r.start_h_retrace,
      &r.end_h_retrace, &r.vertical_total, &r.overflow, &r.preset_row_scan, &r.max_scan_line,
      &r.cursor_start, &r.cursor_end, &r.start_address_high, &r.start_address_low, &r.cursor_location_high,
      &r.cursor_location_low, &r.vertical_retrace_start, &r.vertical_retrace_end, &r.vertical_display_end,
      &r.offset, &r.underline_location, &r.start_v_blank, &r.end_v_blank, &r.mode_control, &r.line_compare};
  return index < 25 ? table[index] : nullptr;
}

uint8_t Crtc::ReadData() const {
  const uint8_t* r = const_cast<Crtc*>(this)->Reg(regs.index);
  return r ? *r : 0xFF;
}

void Crtc::WriteData(uint8_t v) {
  uint8_t* r = Reg(regs.index);
  if (!r) return;
  const bool protect = (regs.vertical_retrace_end & 0x80) != 0;
  if (protect && regs.index < 7) return;
  if (protect && regs.index == 7) {
    regs.overflow = static_cast<uint8_t>((regs.overflow & ~0x10) | (v & 0x10));
    return;
  }
  *r = v;
}

}  // namespace pc::vga
