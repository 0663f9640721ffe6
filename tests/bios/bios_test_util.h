// Helpers of the BIOS tests: register reads through the VGA's ports, a look at the text screen and the
// interrupt call (tests/support/interrupt.h).
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"
#include "platform/vga/ports.h"
#include "tests/support/interrupt.h"

namespace pc::testing {

inline uint8_t ReadIndexed(Machine& m, uint16_t index_port, uint8_t index) {
  m.Out(index_port, index);
  return m.In(static_cast<uint16_t>(index_port + 1));
}
inline uint8_t ReadAttr(Machine& m, uint8_t index) {
  m.In(vga::kInputStatus1);
  m.Out(vga::kAttrIndex, static_cast<uint8_t>(index | 0x20));
  const uint8_t v = m.In(vga::kAttrRead);
  m.In(vga::kInputStatus1);
  return v;
}
struct Rgb6 {
  uint8_t r, g, b;
  friend bool operator==(Rgb6, Rgb6) = default;
};
inline Rgb6 ReadDac(Machine& m, uint8_t index) {
  m.Out(vga::kDacReadIndex, index);
  const uint8_t r = m.In(vga::kDacData), g = m.In(vga::kDacData), b = m.In(vga::kDacData);
  return {r, g, b};
}
// The characters of one text row of the 80-column screen at B800h.
inline std::string ScreenRow(Machine& m, int row, int length = 80) {
  std::string s;
  for (int c = 0; c < length; ++c) s += static_cast<char>(m.Peek(0xB800, static_cast<uint16_t>(2 * (row * 80 + c))));
  return s;
}
inline uint8_t AttrAt(Machine& m, int row, int col) {
  return m.Peek(0xB800, static_cast<uint16_t>(2 * (row * 80 + col) + 1));
}
using testsupport::Int;
inline uint16_t CursorLocation(Machine& m) {
  return static_cast<uint16_t>((ReadIndexed(m, vga::kCrtcIndex, 0x0E) << 8) | ReadIndexed(m, vga::kCrtcIndex, 0x0F));
}

}  // namespace pc::testing
