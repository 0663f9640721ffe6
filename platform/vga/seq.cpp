#include "platform/vga/seq.h"

#include "platform/vga/register_file.h"

namespace pc::vga {
namespace {

// Font map n (0..7) starts at these plane-2 offsets: 0, 16K, 32K, 48K, then 8K, 24K, 40K, 56K.
uint16_t MapOffset(unsigned map) {
  return static_cast<uint16_t>(((map & 3) << 14) | ((map & 4) << 11));
}

// The registers behind 3C5h and the bits each keeps.
constexpr RegisterSlot<SeqRegs> kRegisters[] = {
    {&SeqRegs::reset, 0x03},          {&SeqRegs::clocking_mode, 0x3D},   {&SeqRegs::map_mask, 0x0F},
    {&SeqRegs::char_map_select, 0x3F}, {&SeqRegs::memory_mode, 0x0E},
};

}  // namespace

uint8_t Sequencer::ReadData() const { return ReadRegister(regs, kRegisters, regs.index); }

void Sequencer::WriteData(uint8_t v) { WriteRegister(regs, kRegisters, regs.index, v); }

uint16_t Sequencer::FontOffsetA() const {
  const uint8_t m = regs.char_map_select;
  return MapOffset(((m >> 2) & 3) | ((m >> 3) & 4));
}

uint16_t Sequencer::FontOffsetB() const {
  const uint8_t m = regs.char_map_select;
  return MapOffset((m & 3) | ((m >> 2) & 4));
}

}  // namespace pc::vga
