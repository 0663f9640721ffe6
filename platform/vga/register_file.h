// An indexed register file of one of the adapter's blocks: the registers behind an index port, as a table
// of the state struct's fields in index order, each with the bits a write can set (the others read as 0,
// which is how the card leaves its unimplemented bits). An index past the table reads FFh and ignores
// writes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc::vga {

template <typename Regs>
struct RegisterSlot {
  uint8_t Regs::*field;  // the register
  uint8_t write_mask;    // the bits a write sets
};

template <typename Regs, size_t N>
uint8_t ReadRegister(const Regs& regs, const RegisterSlot<Regs> (&table)[N], uint8_t index) {
  return index < N ? regs.*table[index].field : 0xFF;
}

template <typename Regs, size_t N>
void WriteRegister(Regs& regs, const RegisterSlot<Regs> (&table)[N], uint8_t index, uint8_t value) {
  if (index < N) regs.*table[index].field = value & table[index].write_mask;
}

}  // namespace pc::vga
