#include "platform/vga/seq.h"

namespace pc::vga {
namespace {

// Font map n (0..7) starts at these plane-2 offsets: 0, 16K, 32K, 48K, then 8K, 24K, 40K, 56K.
uint16_t MapOffset(unsigned map) {
  return static_cast<uint16_t>(((map & 3) << 14) | ((map & 4) << 11));
}

}  // namespace

uint8_t Sequencer::ReadData() const {
  switch (regs.index) {
    case 0: return regs.reset;
    case 1: return regs.clocking_mode;
    case 2: return regs.map_mask;
    case 3: return regs.char_map_select;
    case 4: return regs.memory_mode;
    default: return 0xFF;
  }
}

void Sequencer::WriteData(uint8_t v) {
  switch (regs.index) {
    case 0: regs.reset = v & 0x03; break;
    case 1: regs.clocking_mode = v & 0x3D; break;
    case 2: regs.map_mask = v & 0x0F; break;
    case 3: regs.char_map_select = v & 0x3F; break;
    case 4: regs.memory_mode = v & 0x0E; break;
    default: break;
  }
}

uint16_t Sequencer::FontOffsetA() const {
  const uint8_t m = regs.char_map_select;
  return MapOffset(((m >> 2) & 3) | ((m >> 3) & 4));
}

uint16_t Sequencer::FontOffsetB() const {
  const uint8_t m = regs.char_map_select;
  return MapOffset((m & 3) | ((m >> 2) & 4));
}

}  // namespace pc::vga
