// The layout of a span of memory accesses (Machine::WriteSpan and its kin): the order in which its bytes
// are reached, and a cursor that walks them as runs of consecutive offsets.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/clock.h"

namespace pc {

// `tiles` tiles of `rows` rows of `width` bytes; the rows of a tile lie `pitch` apart and each tile lies
// `advance` after the one before. Offsets wrap at 64 KB (a pitch of FFFFh steps back by one). The bytes
// of a row go to rising offsets, or with `backward` to falling ones (a string store with the direction
// flag set: the row's first byte is at its offset, the next one below it).
struct SpanShape {
  uint16_t width = 1;    // bytes of one row, at consecutive offsets
  uint16_t rows = 1;     // rows of one tile
  uint16_t pitch = 0;    // from one row of a tile to the next
  uint16_t tiles = 1;
  uint16_t advance = 0;  // from one tile to the next
  bool backward = false;
  uint32_t Bytes() const { return uint32_t{width} * rows * tiles; }
};

// A row of n bytes from off on, and the same from off down.
inline SpanShape Row(uint16_t n) { return SpanShape{n}; }
inline SpanShape RowDown(uint16_t n) { return SpanShape{n, 1, 0, 1, 0, true}; }

// Work charged before each row of a span (a loop's per-row instructions), as up to two steps of their
// own, in order, as the loop charges them.
struct RowCharges {
  Picos first = 0, second = 0;
  int steps = 0;  // 0, 1 (first) or 2 (first, then second)
};

// Walks the bytes of a span from byte `first` on, one run of consecutive offsets at a time (a run ends at
// the end of a row and at the 64 KB wrap). A backward run covers at(), at() - 1, ...
class SpanCursor {
 public:
  SpanCursor(const SpanShape& shape, uint16_t off, uint32_t first) : s_(shape) {
    const uint32_t row = first / s_.width;
    col_ = first % s_.width;
    r_ = row % s_.rows;
    tile_off_ = static_cast<uint16_t>(off + (row / s_.rows) * s_.advance);
    row_off_ = static_cast<uint16_t>(tile_off_ + r_ * s_.pitch);
    at_ = static_cast<uint16_t>(s_.backward ? row_off_ - col_ : row_off_ + col_);
  }
  bool backward() const { return s_.backward; }
  // The offset of the byte under the cursor.
  uint16_t at() const { return at_; }
  // The length of the run from here, at most left.
  uint32_t RunLength(uint32_t left) const {
    return std::min({s_.width - col_, left, s_.backward ? at_ + 1u : 0x10000u - at_});
  }
  void Advance(uint32_t n) {
    col_ += n;
    at_ = static_cast<uint16_t>(s_.backward ? at_ - n : at_ + n);
    if (col_ < s_.width) return;
    col_ = 0;
    if (++r_ == s_.rows) {
      r_ = 0;
      tile_off_ = static_cast<uint16_t>(tile_off_ + s_.advance);
      row_off_ = tile_off_;
    } else {
      row_off_ = static_cast<uint16_t>(row_off_ + s_.pitch);
    }
    at_ = row_off_;
  }

 private:
  SpanShape s_;
  uint32_t col_ = 0;     // byte within the row
  uint32_t r_ = 0;       // row within the tile
  uint16_t tile_off_ = 0, row_off_ = 0, at_ = 0;
};

}  // namespace pc
