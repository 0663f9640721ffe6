// Register widths and their wrap-around, said once.
//
// The demo computes in host integers and keeps the bits the processor's registers would keep: a byte
// register wraps at 256, a word register and every offset at 64 KB, and a signed word is the same 16 bits
// read as -32768..32767. The aliases name the widths; the helpers name the truncation, and are the plain
// integer conversions (modulo 2^n), nothing more.
#pragma once

#include <concepts>
#include <cstdint>

namespace dawnsight {

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
using s8 = int8_t;
using s16 = int16_t;
using s32 = int32_t;

// The low byte of v: what a byte register holds after the operation.
template <std::integral T>
constexpr u8 Wrap8(T v) {
  return static_cast<u8>(v);
}

// The low word of v: a word register or an offset after the operation (offsets wrap at 64 KB).
template <std::integral T>
constexpr u16 Wrap16(T v) {
  return static_cast<u16>(v);
}

// The low word of v read as a signed word.
template <std::integral T>
constexpr s16 Signed16(T v) {
  return static_cast<s16>(v);
}

// The low byte of v read as a signed byte.
template <std::integral T>
constexpr s8 Signed8(T v) {
  return static_cast<s8>(v);
}

}  // namespace dawnsight
