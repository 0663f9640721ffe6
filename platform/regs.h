// Register file handed to and from interrupt services.
#pragma once

#include <cstdint>

namespace pc {

// A real-mode far pointer, as it stands in the interrupt vector table.
struct FarPtr {
  uint16_t off = 0;
  uint16_t seg = 0;
  constexpr uint32_t Packed() const { return (static_cast<uint32_t>(seg) << 16) | off; }
  static constexpr FarPtr FromPacked(uint32_t v) {
    return FarPtr{static_cast<uint16_t>(v & 0xFFFF), static_cast<uint16_t>(v >> 16)};
  }
  friend constexpr bool operator==(FarPtr a, FarPtr b) { return a.off == b.off && a.seg == b.seg; }
};

// One 16-bit register with its two byte halves.
class Reg16 {
 public:
  constexpr Reg16(uint16_t v = 0) : v_(v) {}  // NOLINT: used like the register it stands for
  constexpr operator uint16_t() const { return v_; }
  constexpr Reg16& operator=(uint16_t v) { v_ = v; return *this; }
  constexpr uint8_t lo() const { return static_cast<uint8_t>(v_ & 0xFF); }
  constexpr uint8_t hi() const { return static_cast<uint8_t>(v_ >> 8); }
  constexpr void set_lo(uint8_t b) { v_ = static_cast<uint16_t>((v_ & 0xFF00) | b); }
  constexpr void set_hi(uint8_t b) { v_ = static_cast<uint16_t>((v_ & 0x00FF) | (b << 8)); }

 private:
  uint16_t v_;
};

struct Regs {
  Reg16 ax, bx, cx, dx;
  uint16_t si = 0, di = 0, bp = 0;
  uint16_t ds = 0, es = 0;
  uint16_t ip = 0;     // return offset of an exception: a handler that skips the faulting instruction advances it
  bool carry = false;  // CF on return: set by DOS on failure (AX then holds the error number)
  bool zero = false;   // ZF on return (int 16h function 01h: set when no key is waiting)

  // The programs are C++ and keep their data in host memory, so a service that takes a buffer at DS:DX
  // (ES:DX for the DAC block write) takes a host pointer here instead.
  uint8_t* buffer = nullptr;
};

}  // namespace pc
