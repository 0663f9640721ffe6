// The VGA graphics controller: how processor reads and writes reach the four planes.
//
// Modelled: the nine registers behind index port 3CEh and data port 3CFh; the memory map select and
// odd/even bits of 06h and the read and write modes of 05h are applied by the memory block
// (memory.h), which asks this block for the data path: set/reset, rotate, logical function, bit mask
// and colour compare. Left out: the graphics/alphanumeric bit of 06h has no effect of its own here
// (the attribute controller decides how the picture is drawn) and the shift-register modes of 05h
// bits 5-6 are implied by the attribute controller's mode.
#pragma once

#include <cstdint>

namespace pc::vga {

struct GcRegs {
  uint8_t index = 0;             // 3CEh: the register 3CFh reaches (0..8)
  uint8_t set_reset = 0;         // 00h: bits 0..3 the value written to each plane by set/reset
  uint8_t enable_set_reset = 0;  // 01h: bits 0..3 planes whose write-mode-0 data comes from set/reset
  uint8_t color_compare = 0;     // 02h: bits 0..3 the colour read mode 1 looks for
  uint8_t data_rotate = 0;       // 03h: bits 0..2 rotate count, bits 3..4 function (copy, AND, OR, XOR)
  uint8_t read_map_select = 0;   // 04h: bits 0..1 the plane read mode 0 returns
  uint8_t mode = 0;              // 05h: bits 0..1 write mode, bit 3 read mode, bit 4 odd/even, bits 5..6 shift
  uint8_t misc = 0;              // 06h: bit 0 graphics, bit 1 chain odd/even, bits 2..3 memory map select
  uint8_t color_dont_care = 0;   // 07h: bits 0..3 planes that take part in colour compare
  uint8_t bit_mask = 0;          // 08h: bits written from the data path (1) or kept from the latches (0)
};

class GraphicsController {
 public:
  GcRegs regs;

  uint8_t ReadIndex() const { return regs.index; }
  void WriteIndex(uint8_t v) { regs.index = v & 0x0F; }
  uint8_t ReadData() const;
  void WriteData(uint8_t v);

  uint8_t WriteMode() const { return regs.mode & 0x03; }
  bool ReadMode1() const { return (regs.mode & 0x08) != 0; }
  bool OddEven() const { return (regs.mode & 0x10) != 0; }
  uint8_t MemoryMap() const { return (regs.misc >> 2) & 0x03; }

  // The four plane bytes a processor write of value produces against the latches (byte k = plane k),
  // before the map mask selects the planes that take them.
  uint32_t WriteData(uint8_t value, uint32_t latches) const;
  // The byte read mode 1 returns for the latches: 1 bits where every cared-for plane matches.
  uint8_t CompareColor(uint32_t latches) const;
};

}  // namespace pc::vga
