/*
 * Carries reads and writes of the CRT controller's data port to the register that the index
 * selects, so the index has to be set first. Both directions share one table, in which a
 * register's position is its number. Writes first pass the protection check, which can drop them
 * or let a single bit through.
 */
#include "platform/vga/crtc.h"

#include "platform/vga/register_file.h"

namespace pc::vga {

namespace {

// The registers behind 3D5h; every bit is kept.
constexpr RegisterSlot<CrtcRegs> kRegisters[] = {
    {&CrtcRegs::horizontal_total, 0xFF},       {&CrtcRegs::horizontal_display_end, 0xFF},
    {&CrtcRegs::start_h_blank, 0xFF},          {&CrtcRegs::end_h_blank, 0xFF},
    {&CrtcRegs::start_h_retrace, 0xFF},        {&CrtcRegs::end_h_retrace, 0xFF},
    {&CrtcRegs::vertical_total, 0xFF},         {&CrtcRegs::overflow, 0xFF},
    {&CrtcRegs::preset_row_scan, 0xFF},        {&CrtcRegs::max_scan_line, 0xFF},
    {&CrtcRegs::cursor_start, 0xFF},           {&CrtcRegs::cursor_end, 0xFF},
    {&CrtcRegs::start_address_high, 0xFF},     {&CrtcRegs::start_address_low, 0xFF},
    {&CrtcRegs::cursor_location_high, 0xFF},   {&CrtcRegs::cursor_location_low, 0xFF},
    {&CrtcRegs::vertical_retrace_start, 0xFF}, {&CrtcRegs::vertical_retrace_end, 0xFF},
    {&CrtcRegs::vertical_display_end, 0xFF},   {&CrtcRegs::offset, 0xFF},
    {&CrtcRegs::underline_location, 0xFF},     {&CrtcRegs::start_v_blank, 0xFF},
    {&CrtcRegs::end_v_blank, 0xFF},            {&CrtcRegs::mode_control, 0xFF},
    {&CrtcRegs::line_compare, 0xFF},
};

}  // namespace

uint8_t Crtc::ReadData() const { return ReadRegister(regs, kRegisters, regs.index); }

void Crtc::WriteData(uint8_t v) {
  // Bit 7 of 11h protects 00h..07h, but for the line compare bit 8 in 07h.
  const bool protect = (regs.vertical_retrace_end & 0x80) != 0;
  // Register 11h lies outside the protected range, so its bit 7 can still be cleared to unlock
  // these registers.
  if (protect && regs.index < 7) return;
  if (protect && regs.index == 7) {
    // Only bit 4 comes from v: with 1Fh stored, writing E0h leaves 0Fh.
    regs.overflow = static_cast<uint8_t>((regs.overflow & ~0x10) | (v & 0x10));
    return;
  }
  WriteRegister(regs, kRegisters, regs.index, v);
}

}  // namespace pc::vga
