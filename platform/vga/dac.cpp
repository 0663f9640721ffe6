/*
 * Steps the DAC's data port through colour components, with separate indices and step counters for
 * reading and writing. Setting an index restarts its own counter, so a half-written triple is
 * dropped.
 */
#include "platform/vga/dac.h"

namespace pc::vga {

void Dac::WriteReadIndex(uint8_t v) {
  regs.read_index = v;
  regs.read_step = 0;
  regs.reading = true;
}

void Dac::WriteWriteIndex(uint8_t v) {
  regs.write_index = v;
  regs.write_step = 0;
  regs.reading = false;
}

void Dac::WriteData(uint8_t v) {
  regs.pending[regs.write_step] = v & 0x3F;
  if (++regs.write_step < 3) return;
  regs.write_step = 0;
  SetEntry(regs.write_index, regs.pending[0], regs.pending[1], regs.pending[2]);
  // The 8-bit index wraps from 255 to 0.
  ++regs.write_index;
}

uint8_t Dac::ReadData() {
  const uint8_t v = regs.entry[regs.read_index][regs.read_step];
  if (++regs.read_step == 3) {
    regs.read_step = 0;
    ++regs.read_index;
  }
  return v;
}

void Dac::SetEntry(uint8_t i, uint8_t r, uint8_t g, uint8_t b) {
  regs.entry[i][0] = r & 0x3F;
  regs.entry[i][1] = g & 0x3F;
  regs.entry[i][2] = b & 0x3F;
  // Keeps the display colour in step with the entry; component 2Ah becomes AAh.
  rgb[i] = (uint32_t{To8Bit(r & 0x3F)} << 16) | (uint32_t{To8Bit(g & 0x3F)} << 8) | To8Bit(b & 0x3F);
}

}  // namespace pc::vga
