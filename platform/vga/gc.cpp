/*
 * Computes what a CPU write puts into the four planes and what a colour compare read returns,
 * besides giving access to the controller's registers. Plane data travels as one 32-bit word with
 * plane p in bits 8p to 8p+7, so a single operation acts on all four planes.
 */
#include "platform/vga/gc.h"

#include "platform/vga/register_file.h"

namespace pc::vga {
namespace {

// Each of bits 0..3 of b widened to a whole plane byte of 00h or FFh.
uint32_t Expand(uint8_t b) {
  // For example, 05h gives 00FF00FFh, planes 0 and 2.
  uint32_t r = 0;
  for (int p = 0; p < 4; ++p) {
    if (b & (1 << p)) r |= 0xFFu << (8 * p);
  }
  return r;
}

constexpr uint32_t Spread(uint8_t v) { return v * 0x01010101u; }

// The registers behind 3CFh and the bits each keeps.
constexpr RegisterSlot<GcRegs> kRegisters[] = {
    {&GcRegs::set_reset, 0x0F},   {&GcRegs::enable_set_reset, 0x0F}, {&GcRegs::color_compare, 0x0F},
    {&GcRegs::data_rotate, 0x1F}, {&GcRegs::read_map_select, 0x03},  {&GcRegs::mode, 0x7B},
    {&GcRegs::misc, 0x0F},        {&GcRegs::color_dont_care, 0x0F},  {&GcRegs::bit_mask, 0xFF},
};

}  // namespace

uint8_t GraphicsController::ReadData() const { return ReadRegister(regs, kRegisters, regs.index); }

void GraphicsController::WriteData(uint8_t v) { WriteRegister(regs, kRegisters, regs.index, v); }

uint32_t GraphicsController::WriteData(uint8_t value, uint32_t latches) const {
  const unsigned rotate = regs.data_rotate & 7;
  // The outer & 7 turns the left shift into 0 when rotate is 0, leaving the value unchanged.
  const uint8_t rotated = static_cast<uint8_t>((value >> rotate) | (value << ((8 - rotate) & 7)));
  uint32_t data;
  uint32_t mask = Spread(regs.bit_mask);
  switch (WriteMode()) {
    case 1:
      // Returns before the logical function and the bit mask, so neither alters the copied
      // latches.
      return latches;
    case 2:
      data = Expand(value & 0x0F);
      break;
    case 3:
      data = Expand(regs.set_reset);
      // The rotated CPU byte narrows the bit mask here instead of supplying data.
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
  // A bit is 1 where every plane taking part matches; with none taking part the result is FFh.
  return static_cast<uint8_t>(~differ);
}

}  // namespace pc::vga
