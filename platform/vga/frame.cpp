#include "platform/vga/frame.h"

#include <xxhash.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace pc::vga {

const char* ModeName(DisplayMode m) {
  switch (m) {
    case DisplayMode::kText: return "text";
    case DisplayMode::kMode13h: return "13h";
    case DisplayMode::kUnchained: return "x";
    case DisplayMode::kOff: return "off";
  }
  return "?";
}

namespace {

// The bytes R, G, B of n pixels into out (which has room for one byte more). Each pixel is stored as the
// four bytes R, G, B, 0, whose last byte the next pixel overwrites; a pixel equal to the one after it (the
// graphics modes draw every pixel twice) stores both as one eight-byte word.
void PackRgb(const uint32_t* px, size_t n, uint8_t* out) {
  auto bytes = [](uint32_t v) { return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16); };
  size_t i = 0;
  while (i + 1 < n) {
    const uint32_t a = px[i], b = px[i + 1];
    if (a == b) {
      const uint64_t one = bytes(a);
      const uint64_t two = one | (one << 24);
      std::memcpy(out + 3 * i, &two, 8);
    } else {
      const uint32_t first = bytes(a), second = bytes(b);
      std::memcpy(out + 3 * i, &first, 4);
      std::memcpy(out + 3 * i + 3, &second, 4);
    }
    i += 2;
  }
  if (i < n) {
    const uint32_t last = bytes(px[i]);
    std::memcpy(out + 3 * i, &last, 4);
  }
}

}  // namespace

uint64_t Frame::Hash() const {
  // The bytes R, G, B of every pixel, packed row by row (a row equal to the one above it, as the graphics
  // modes show every row twice, is copied from that one's bytes) and hashed in one call.
  const size_t w = width > 0 ? static_cast<size_t>(width) : rgb.size();
  thread_local std::vector<uint8_t> packed;
  packed.resize(3 * rgb.size() + 8);
  for (size_t first = 0; first < rgb.size(); first += w) {
    const size_t n = std::min(w, rgb.size() - first);
    const uint32_t* row = rgb.data() + first;
    uint8_t* out = packed.data() + 3 * first;
    if (first >= w && n == w && std::memcmp(row, row - w, 4 * w) == 0) {
      std::memcpy(out, out - 3 * w, 3 * w);
    } else {
      PackRgb(row, n, out);
    }
  }
  return XXH3_64bits(packed.data(), 3 * rgb.size());
}

}  // namespace pc::vga
