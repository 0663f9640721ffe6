// The offsets of a span's bytes in order, by the layout's own description: byte c of row r of tile t at
// off + t * advance + r * pitch, plus c (or minus c for a backward row), wrapping at 64 KB.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/span.h"

namespace testsupport {

inline std::vector<uint16_t> SpanOffsets(const pc::SpanShape& s, uint16_t off) {
  std::vector<uint16_t> out;
  for (uint32_t t = 0; t < s.tiles; ++t) {
    for (uint32_t r = 0; r < s.rows; ++r) {
      for (uint32_t c = 0; c < s.width; ++c) {
        const uint32_t row = off + t * s.advance + r * s.pitch;
        out.push_back(static_cast<uint16_t>(s.backward ? row - c : row + c));
      }
    }
  }
  return out;
}

}  // namespace testsupport
