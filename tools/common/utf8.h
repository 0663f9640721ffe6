// The UTF-8 decoder of the build tools that read text (the viewer's data packer, the font generator):
// one character at a time, with what went wrong when a sequence is not UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tools {

enum class Utf8Error {
  kNone,
  kNotUtf8,  // a byte that cannot start a sequence, or a continuation byte that is not one
  kCut,      // the bytes end inside a sequence
};

struct Utf8Char {
  char32_t code = 0;
  Utf8Error error = Utf8Error::kNone;
};

// Decodes the sequence of one to four bytes at bytes[i] and moves i past it. A sequence that the bytes
// cut short is kCut before any of its continuation bytes is looked at. Overlong forms and surrogates are
// taken as the code they spell.
inline Utf8Char NextUtf8(std::span<const uint8_t> bytes, size_t& i) {
  const uint8_t b = bytes[i];
  int extra;
  char32_t u;
  if (b < 0x80) {
    u = b;
    extra = 0;
  } else if ((b & 0xE0) == 0xC0) {
    u = b & 0x1F;
    extra = 1;
  } else if ((b & 0xF0) == 0xE0) {
    u = b & 0x0F;
    extra = 2;
  } else if ((b & 0xF8) == 0xF0) {
    u = b & 0x07;
    extra = 3;
  } else {
    return {0, Utf8Error::kNotUtf8};
  }
  if (i + extra >= bytes.size() && extra > 0) return {0, Utf8Error::kCut};
  for (int k = 1; k <= extra; ++k) {
    const uint8_t c = bytes[i + k];
    if ((c & 0xC0) != 0x80) return {0, Utf8Error::kNotUtf8};
    u = (u << 6) | (c & 0x3F);
  }
  i += 1 + extra;
  return {u, Utf8Error::kNone};
}

inline Utf8Char NextUtf8(std::string_view text, size_t& i) {
  return NextUtf8(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), i);
}

}  // namespace tools
