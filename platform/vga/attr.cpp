/*
 * Takes index and data writes in turn, as the flip-flop tells them apart; a data read uses the
 * stored index and leaves the flip-flop alone.
 */
#include "platform/vga/attr.h"

#include "platform/vga/register_file.h"

namespace pc::vga {
namespace {

// The registers 10h..14h (after the 16 palette registers) and the bits each keeps.
constexpr RegisterSlot<AttrRegs> kRegisters[] = {
    {&AttrRegs::mode_control, 0xEF},      {&AttrRegs::overscan, 0xFF}, {&AttrRegs::color_plane_enable, 0x3F},
    {&AttrRegs::pel_panning, 0x0F},       {&AttrRegs::color_select, 0x0F},
};

}  // namespace

void AttributeController::Write(uint8_t v) {
  if (!regs.flip_flop_data) {
    regs.index = v & 0x3F;
    regs.flip_flop_data = true;
    return;
  }
  regs.flip_flop_data = false;
  // Bit 5 is stored but does not select: index 31h gives 11h, which is entry 1 of kRegisters, the
  // overscan.
  const uint8_t i = regs.index & 0x1F;
  if (i < 16) {
    regs.palette[i] = v & 0x3F;
    return;
  }
  WriteRegister(regs, kRegisters, static_cast<uint8_t>(i - 16), v);
}

uint8_t AttributeController::ReadData() const {
  const uint8_t i = regs.index & 0x1F;
  if (i < 16) return regs.palette[i];
  return ReadRegister(regs, kRegisters, static_cast<uint8_t>(i - 16));
}

}  // namespace pc::vga
