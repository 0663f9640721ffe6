// The VGA sequencer: reset, the dot clock and character width, the planes the processor writes, the
// font maps of text mode and the processor's addressing of video memory.
//
// Modelled: the five registers behind index port 3C4h and data port 3C5h, with the bits the rest of the
// adapter reads (screen off, map mask, character map select, chain-4, odd/even). Left out: the
// effects of a synchronous reset (memory contents survive it here anyway), the 8/9-dot switch (text
// cells are always 9 dots wide) and the dot-clock divider.
#pragma once

#include <cstdint>

namespace pc::vga {

struct SeqRegs {
  uint8_t index = 0;            // 3C4h: the register 3C5h reaches (0..4)
  uint8_t reset = 0;            // 00h: bit 0 asynchronous, bit 1 synchronous reset (0 = in reset)
  uint8_t clocking_mode = 0;    // 01h: bit 0 8-dot characters, bit 3 half dot clock, bit 5 screen off
  uint8_t map_mask = 0;         // 02h: bits 0..3 the planes that processor writes reach
  uint8_t char_map_select = 0;  // 03h: font of attribute bit 3 = 1 (map A: bits 5,3,2) and = 0 (map B: 4,1,0)
  uint8_t memory_mode = 0;      // 04h: bit 1 extended memory, bit 2 odd/even disable, bit 3 chain-4
};

class Sequencer {
 public:
  SeqRegs regs;

  uint8_t ReadIndex() const { return regs.index; }
  void WriteIndex(uint8_t v) { regs.index = v & 0x07; }
  uint8_t ReadData() const;
  void WriteData(uint8_t v);

  bool ScreenOff() const { return (regs.clocking_mode & 0x20) != 0; }
  bool Chain4() const { return (regs.memory_mode & 0x08) != 0; }
  bool OddEven() const { return (regs.memory_mode & 0x04) == 0; }
  // Plane-2 byte offsets of the two fonts: map A for attribute bit 3 set, map B for it clear.
  uint16_t FontOffsetA() const;
  uint16_t FontOffsetB() const;
};

}  // namespace pc::vga
