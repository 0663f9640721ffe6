// A 64 KB picture buffer named by its segment value, with 16-bit offsets that wrap.
//
// The three buffers of the memory plan are WorkA (7000h) and WorkB (8000h) in conventional memory, and
// VideoMem (A000h), the VGA's window. Reads and writes of a work buffer go straight to the machine's
// memory (the routine that does them charges their cost); those of VideoMem go through Machine::Peek and
// Poke, so the adapter sees every access in order and the machine charges its bus time.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace dawnsight {

// A 16-bit offset: the low 16 bits of an address computed wider, as the processor's offset register
// keeps them.
inline constexpr uint16_t Off(uint32_t v) { return static_cast<uint16_t>(v & 0xFFFF); }

class Buffer {
 public:
  Buffer(pc::Machine& machine, uint16_t seg)
      : machine_(machine), seg_(seg), ram_(seg <= 0xA000 - 0x1000 ? machine.Ram(seg) : nullptr) {}

  uint16_t seg() const { return seg_; }
  // The host memory of a work buffer, or nullptr for a buffer behind the machine's memory map.
  uint8_t* ram() const { return ram_; }

  uint8_t Get(uint16_t off) const { return ram_ ? ram_[off] : machine_.Peek(seg_, off); }
  void Put(uint16_t off, uint8_t v) {
    if (ram_) {
      ram_[off] = v;
    } else {
      machine_.Poke(seg_, off, v);
    }
  }
  uint16_t GetW(uint16_t off) const {
    return static_cast<uint16_t>(Get(off) | (Get(static_cast<uint16_t>(off + 1)) << 8));
  }
  void PutW(uint16_t off, uint16_t v) {
    Put(off, static_cast<uint8_t>(v & 0xFF));
    Put(static_cast<uint16_t>(off + 1), static_cast<uint8_t>(v >> 8));
  }
  // n bytes of value v from off on, wrapping at 64 KB.
  void Fill(uint16_t off, uint32_t n, uint8_t v) {
    for (uint32_t i = 0; i < n; ++i) Put(static_cast<uint16_t>(off + i), v);
  }

 private:
  pc::Machine& machine_;
  uint16_t seg_;
  uint8_t* ram_;
};

}  // namespace dawnsight
