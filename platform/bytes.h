// Words and double words in byte memory, in the processor's order: low byte first (little endian).
//
// Word/SetWord and Dword/SetDword read and write at a pointer; WordAt/SetWordAt address a 64 KB segment
// by a 16-bit offset, so the high byte of the word at offset FFFFh is the segment's byte 0, as on the
// processor.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
constexpr void SetWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}
constexpr uint32_t Dword(const uint8_t* p) { return Word(p) | (static_cast<uint32_t>(Word(p + 2)) << 16); }
constexpr void SetDword(uint8_t* p, uint32_t v) {
  SetWord(p, static_cast<uint16_t>(v & 0xFFFF));
  SetWord(p + 2, static_cast<uint16_t>(v >> 16));
}

constexpr uint16_t WordAt(const uint8_t* segment, uint16_t off) {
  return static_cast<uint16_t>(segment[off] | (segment[static_cast<uint16_t>(off + 1)] << 8));
}
constexpr void SetWordAt(uint8_t* segment, uint16_t off, uint16_t v) {
  segment[off] = static_cast<uint8_t>(v & 0xFF);
  segment[static_cast<uint16_t>(off + 1)] = static_cast<uint8_t>(v >> 8);
}

}  // namespace pc
