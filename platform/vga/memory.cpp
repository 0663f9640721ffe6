#include "platform/vga/memory.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <type_traits>

namespace pc::vga {
namespace {

// The part of the processor's window that the memory map select opens: offsets [first, end).
struct Window {
  uint32_t first, end;
};

Window WindowOf(uint8_t map) {
  switch (map) {
    case 0: return {0x00000, 0x20000};
    case 1: return {0x00000, 0x10000};
    case 2: return {0x10000, 0x18000};
    default: return {0x18000, 0x20000};
  }
}

// The address inside the window that the memory map select opens, if offset lies in it.
std::optional<uint32_t> WindowAddress(uint32_t offset, uint8_t map) {
  const Window w = WindowOf(map);
  if (offset < w.first || offset >= w.end) return std::nullopt;
  return offset - w.first;
}

// The planes a byte mask selects, as the bits of the slot they keep (0) and take (FFh).
constexpr uint32_t PlaneBits(uint8_t planes) {
  // Bit p of planes moved to bit 8p (the four shifted copies do not overlap), then spread over its byte.
  return ((planes & 0x0Fu) * 0x00204081u & 0x01010101u) * 0xFFu;
}
static_assert(PlaneBits(0x00) == 0 && PlaneBits(0x05) == 0x00FF00FFu && PlaneBits(0x0A) == 0xFF00FF00u &&
              PlaneBits(0x0F) == 0xFFFFFFFFu && PlaneBits(0xF8) == 0xFF000000u);

// Write mode 0 with no set/reset, rotation or logical function and every bit taken: the planes
// receive the processor's byte itself.
bool PlainWrites(const GraphicsController& gc) {
  return gc.WriteMode() == 0 && gc.regs.enable_set_reset == 0 && gc.regs.data_rotate == 0 && gc.regs.bit_mask == 0xFF;
}

// n bytes at offsets o, o + pitch, ... (wrapping at 64 KB) of 64 KB of bytes.
void StoreColumn(uint8_t* __restrict bytes, uint16_t o, uint16_t pitch, const uint8_t* __restrict from, uint32_t n) {
  if (n && pitch < 0x8000 && o + (n - 1) * uint32_t{pitch} < 0x10000) {
    // Down the segment without reaching its end: a store every pitch bytes.
    uint8_t* __restrict to = bytes + o;
    const uint8_t* const end = from + n;
    for (; from + 4 <= end; from += 4, to += 4 * pitch) {
      to[0] = from[0];
      to[pitch] = from[1];
      to[2 * pitch] = from[2];
      to[3 * pitch] = from[3];
    }
    for (; from < end; ++from, to += pitch) *to = *from;
    return;
  }
  for (uint32_t k = 0; k < n; ++k) {
    bytes[o] = from[k];
    o = static_cast<uint16_t>(o + pitch);
  }
}

// from[0 .. n - 1] into to[n - 1] down to to[0], eight bytes at a time.
void CopyReversed(uint8_t* __restrict to, const uint8_t* __restrict from, uint32_t n) {
  uint8_t* end = to + n;
  uint32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t v;
    std::memcpy(&v, from + k, 8);
    v = __builtin_bswap64(v);
    std::memcpy(end - k - 8, &v, 8);
  }
  for (; k < n; ++k) end[-1 - static_cast<int32_t>(k)] = from[k];
}

// n bytes at offsets o, o - 1, ... (wrapping at 64 KB) of 64 KB of bytes.
void StoreRowDown(uint8_t* __restrict bytes, uint16_t o, const uint8_t* __restrict from, uint32_t n) {
  while (n) {
    // The bytes down to offset 0 (or to the last one), then on from FFFFh.
    const uint32_t len = std::min<uint32_t>(n, o + 1u);
    CopyReversed(bytes + (o + 1u - len), from, len);
    from += len;
    n -= len;
    o = 0xFFFF;
  }
}

// Whether the bytes of a forward span are all at different offsets (64 KB apart counts as the same):
// then the bytes of a stretch of it may be stored in any order.
bool Distinct(const SpanShape& s) {
  const uint32_t w = s.width, rows = s.rows, tiles = s.tiles, p = s.pitch, a = s.advance;
  if (tiles > 1 && a < w) return false;
  const uint32_t band = (tiles - 1) * a + w;  // one row of every tile
  if (rows > 1 && band > p) return false;
  return (rows - 1) * p + band <= 0x10000;
}

// The stores below take their bytes as rows (n bytes from o on, from from[0] on) and as bands: row r of
// k tiles that lie one after the other (each tile's advance is its width), the k * width bytes from o
// on, byte j from from[(j / width) * stride + j % width] (the tiles' bytes in span order, stride bytes
// from one tile to the next). Offsets wrap at 64 KB.

// Plain chain-4 stores: at plane-byte index o on (the slots' bytes).
struct ChainedStores {
  uint8_t* __restrict bytes;
  void operator()(uint32_t o, const uint8_t* __restrict from, uint32_t n) const {
    if (n == 1) {
      bytes[o] = from[0];
    } else if (o + n <= 0x10000u) {
      std::memcpy(bytes + o, from, n);
    } else {
      for (uint32_t c = 0; c < n; ++c) bytes[(o + c) & 0xFFFF] = from[c];
    }
  }
  template <uint32_t kWidth>
  void Band(uint16_t o, const uint8_t* __restrict from, uint32_t k, uint32_t width, uint32_t stride) const {
    if constexpr (kWidth != 0) width = kWidth;
    if (o + k * width > 0x10000u) {
      for (uint32_t t = 0; t < k; ++t) (*this)(static_cast<uint16_t>(o + t * width), from + t * stride, width);
      return;
    }
    uint8_t* __restrict to = bytes + o;
    uint32_t t = 0;
    if constexpr (kWidth != 0) {
      for (; t + 4 <= k; t += 4, to += 4 * kWidth, from += 4 * stride) {
        std::memcpy(to, from, kWidth);
        std::memcpy(to + kWidth, from + stride, kWidth);
        std::memcpy(to + 2 * kWidth, from + 2 * stride, kWidth);
        std::memcpy(to + 3 * kWidth, from + 3 * stride, kWidth);
      }
    }
    for (; t < k; ++t, to += width, from += stride) std::memcpy(to, from, width);
  }
};

// Plain unchained stores into the planes of take (all four with kAll): byte j of a run at offset o + j
// goes to slot Slot(o + j). The offsets o + q, o + q + 4, ... share a bank of slots and lie in
// consecutive slots there, so a run that does not reach the end of the segment is four runs of slots.
// The runs are loops of their own (out of line, so that each keeps its pointers in registers).
template <bool kAll>
inline void PutSlot(uint32_t& slot, uint8_t v, uint32_t take) {
  if constexpr (kAll) {
    slot = v * 0x01010101u;
  } else {
    slot = (slot & ~take) | (v * 0x01010101u & take);
  }
}

// n offsets from o on (not reaching the end of the segment): offset o + q + 4i takes the byte of
// position q + 4i, which lies at from + (q / kWidth) * stride + q % kWidth + i * (4 / kWidth) * stride.
// The four banks are filled side by side, a slot of each per step.
template <bool kAll, uint32_t kWidth>
[[gnu::noinline]] void PutBanks(uint32_t* __restrict slots, uint32_t o, const uint8_t* __restrict from, uint32_t n,
                                uint32_t stride, uint32_t take) {
  static_assert(4 % kWidth == 0);
  uint32_t* __restrict to[4];
  uint32_t at[4];
  for (uint32_t q = 0; q < 4; ++q) {
    to[q] = slots + VideoMemory::Slot(static_cast<uint16_t>(o + q));
    at[q] = (q / kWidth) * stride + q % kWidth;
  }
  const uint32_t step = (4 / kWidth) * stride, whole = n / 4;
  const uint8_t* src = from;
  for (uint32_t i = 0; i < whole; ++i, src += step) {
    const uint8_t v0 = src[at[0]], v1 = src[at[1]], v2 = src[at[2]], v3 = src[at[3]];
    PutSlot<kAll>(to[0][i], v0, take);
    PutSlot<kAll>(to[1][i], v1, take);
    PutSlot<kAll>(to[2][i], v2, take);
    PutSlot<kAll>(to[3][i], v3, take);
  }
  for (uint32_t q = 0; q < n % 4; ++q) PutSlot<kAll>(to[q][whole], src[at[q]], take);
}

template <bool kAll>
struct UnchainedStores {
  uint32_t* __restrict slots;
  uint32_t take;
  void operator()(uint32_t o, const uint8_t* __restrict from, uint32_t n) const {
    if (n >= 16 && o + n <= 0x10000u) {
      PutBanks<kAll, 1>(slots, o, from, n, 1, take);
      return;
    }
    for (uint32_t c = 0; c < n; ++c) {
      PutSlot<kAll>(slots[VideoMemory::Slot(static_cast<uint16_t>(o + c))], from[c], take);
    }
  }
  template <uint32_t kWidth>
  void Band(uint16_t o, const uint8_t* __restrict from, uint32_t k, uint32_t width, uint32_t stride) const {
    if constexpr (kWidth != 0) width = kWidth;
    const uint32_t n = k * width;
    if (n >= 16 && o + n <= 0x10000u) {
      if constexpr (kWidth == 1 || kWidth == 2 || kWidth == 4) {
        PutBanks<kAll, kWidth>(slots, o, from, n, stride, take);
        return;
      }
    }
    for (uint32_t t = 0; t < k; ++t) (*this)(static_cast<uint16_t>(o + t * width), from + t * stride, width);
  }
};

// Whole tiles of a span whose bytes are distinct, row by row across the tiles: row r of tile t (width
// kWidth, or width when that is 0) comes from from + (t * rows + r) * width.
template <uint32_t kWidth, typename Store>
void StoreTiles(const Store& store, uint16_t tile_off, const SpanShape shape, const uint8_t* __restrict from,
                uint32_t tiles, uint32_t width) {
  if constexpr (kWidth != 0) width = kWidth;
  const uint32_t tile_bytes = width * shape.rows;
  if (shape.advance == width) {
    // Each row of the tiles is one band of offsets.
    for (uint32_t r = 0; r < shape.rows; ++r) {
      store.template Band<kWidth>(static_cast<uint16_t>(tile_off + r * shape.pitch), from + r * width, tiles, width,
                                  tile_bytes);
    }
    return;
  }
  for (uint32_t r = 0; r < shape.rows; ++r) {
    uint16_t o = static_cast<uint16_t>(tile_off + r * shape.pitch);
    const uint8_t* src = from + r * width;
    for (uint32_t t = 0; t < tiles; ++t, o = static_cast<uint16_t>(o + shape.advance), src += tile_bytes) {
      store(o, src, width);
    }
  }
}

// k whole rows of width bytes (kWidth when it is not 0) at o, o + pitch, ...
template <uint32_t kWidth, typename Store>
void StoreWholeRows(const Store& store, uint16_t o, uint16_t pitch, const uint8_t* __restrict from, uint32_t width,
                    uint32_t k) {
  if constexpr (kWidth != 0) width = kWidth;
  if constexpr (std::is_same_v<Store, ChainedStores> && kWidth != 0) {
    if (k && pitch < 0x8000 && o + (k - 1) * uint32_t{pitch} + kWidth <= 0x10000u) {
      // Down the segment without reaching its end.
      uint8_t* __restrict to = store.bytes + o;
      for (uint32_t j = 0; j < k; ++j, from += kWidth, to += pitch) std::memcpy(to, from, kWidth);
      return;
    }
  }
  for (uint32_t j = 0; j < k; ++j, from += width, o = static_cast<uint16_t>(o + pitch)) store(o, from, width);
}

// Bytes first .. first + n - 1 of a forward span from off (offsets wrap at 64 KB).
template <typename Store>
void StoreRows(const Store& store, const SpanShape shape, const uint16_t off, const uint32_t first,
               const uint8_t* __restrict from, uint32_t n) {
  const uint32_t width = shape.width, rows = shape.rows, tile_bytes = width * rows;
  const uint16_t pitch = shape.pitch, advance = shape.advance;
  // Where byte first lies (a span that starts at its first byte needs no division).
  uint32_t col = 0, r = 0;
  uint16_t tile_off = off;
  if (first != 0) {
    const uint32_t row = first / width;
    col = first % width;
    r = row % rows;
    tile_off = static_cast<uint16_t>(off + (row / rows) * advance);
  }
  uint16_t row_off = static_cast<uint16_t>(tile_off + r * pitch);
  const bool distinct = shape.tiles > 1 && Distinct(shape);
  while (n) {
    uint32_t done;
    if (distinct && col == 0 && r == 0 && n >= tile_bytes) {
      // Whole tiles, in any order (all of them, or as many as n holds).
      const uint32_t k = n == shape.tiles * tile_bytes ? shape.tiles : n / tile_bytes;
      if (width == 1) {
        StoreTiles<1>(store, tile_off, shape, from, k, width);
      } else if (width == 2) {
        StoreTiles<2>(store, tile_off, shape, from, k, width);
      } else {
        StoreTiles<0>(store, tile_off, shape, from, k, width);
      }
      done = k * tile_bytes;
      tile_off = static_cast<uint16_t>(tile_off + k * advance);
      row_off = tile_off;
    } else if (col == 0 && n >= width) {
      // The whole rows left in this tile.
      const uint32_t k = std::min(rows - r, n / width);
      if (width == 1) {
        StoreWholeRows<1>(store, row_off, pitch, from, width, k);
      } else if (width == 2) {
        StoreWholeRows<2>(store, row_off, pitch, from, width, k);
      } else {
        StoreWholeRows<0>(store, row_off, pitch, from, width, k);
      }
      done = k * width;
      r += k;
      row_off = static_cast<uint16_t>(row_off + k * pitch);
    } else {
      // Part of a row.
      done = std::min(width - col, n);
      store(static_cast<uint16_t>(row_off + col), from, done);
      col += done;
      if (col < width) return;  // the span ends inside this row
      col = 0;
      ++r;
      row_off = static_cast<uint16_t>(row_off + pitch);
    }
    from += done;
    n -= done;
    if (r == rows) {
      r = 0;
      tile_off = static_cast<uint16_t>(tile_off + advance);
      row_off = tile_off;
    }
  }
}

}  // namespace

void VideoMemory::Clear() {
  std::fill(slots_.begin(), slots_.end(), 0u);
  latches_ = 0;
  ++stores_;
}

uint8_t VideoMemory::Read(uint32_t offset, const Sequencer& seq, const GraphicsController& gc) {
  const std::optional<uint32_t> a = WindowAddress(offset, gc.MemoryMap());
  if (!a) return 0xFF;
  uint16_t plane_offset;
  unsigned plane;
  if (seq.Chain4()) {
    plane_offset = static_cast<uint16_t>(*a & 0xFFFC);
    plane = *a & 3;
  } else if (gc.OddEven()) {
    plane_offset = static_cast<uint16_t>(*a & 0xFFFE);
    plane = (gc.regs.read_map_select & 2) | (*a & 1);
  } else {
    plane_offset = static_cast<uint16_t>(*a);
    plane = gc.regs.read_map_select & 3;
  }
  latches_ = slots_[Slot(plane_offset)];
  if (gc.ReadMode1()) return gc.CompareColor(latches_);
  return static_cast<uint8_t>(latches_ >> (8 * plane));
}

void VideoMemory::Write(uint32_t offset, uint8_t value, const Sequencer& seq, const GraphicsController& gc) {
  const std::optional<uint32_t> a = WindowAddress(offset, gc.MemoryMap());
  if (!a) return;
  if (seq.Chain4() && seq.regs.map_mask == 0x0F && PlainWrites(gc)) {
    // The common case of mode 13h: the byte itself at its chain-4 address.
    ++stores_;
    Bytes()[*a & 0xFFFF] = value;
    return;
  }
  uint16_t plane_offset;
  uint8_t planes = seq.regs.map_mask;
  if (seq.Chain4()) {
    plane_offset = static_cast<uint16_t>(*a & 0xFFFC);
    planes &= static_cast<uint8_t>(1u << (*a & 3));
  } else if (seq.OddEven()) {
    plane_offset = static_cast<uint16_t>(*a & 0xFFFE);
    planes &= (*a & 1) ? 0x0A : 0x05;
  } else {
    plane_offset = static_cast<uint16_t>(*a);
  }
  if (!planes) return;
  const uint32_t take = PlaneBits(planes);
  const uint32_t data = gc.WriteData(value, latches_);
  ++stores_;
  uint32_t& slot = slots_[Slot(plane_offset)];
  slot = (slot & ~take) | (data & take);
}

void VideoMemory::WriteSpan(uint32_t base, uint16_t off, const SpanShape& shape, uint32_t first, uint32_t count,
                            const uint8_t* data, uint32_t period, const Sequencer& seq, const GraphicsController& gc) {
  const Window w = WindowOf(gc.MemoryMap());
  const uint32_t take = PlaneBits(seq.regs.map_mask);
  auto value = [&](uint32_t i) { return period ? data[i % period] : data[i]; };
  // The cases that are plain stores; the rest goes through the single write.
  enum class Kind { kChained, kUnchained, kSingle };
  Kind kind = Kind::kSingle;
  if (PlainWrites(gc) && seq.Chain4() && take == 0xFFFFFFFFu) kind = Kind::kChained;
  if (PlainWrites(gc) && !seq.Chain4() && !seq.OddEven()) kind = Kind::kUnchained;
  uint8_t* bytes = Bytes();
  const uint32_t end = first + count;
  if (kind == Kind::kChained && !period && shape.backward && shape.rows == 1 && shape.tiles == 1 &&
      (base - w.first) % 0x10000 == 0 && base >= w.first && base + 0x10000 <= w.end) {
    // A row stored from right to left, inside the window.
    StoreRowDown(bytes, static_cast<uint16_t>(off - first), data + first, count);
    stores_ += count;
    return;
  }
  const bool whole_segment = (base - w.first) % 0x10000 == 0 && base >= w.first && base + 0x10000 <= w.end;
  if (kind == Kind::kChained && !period && !shape.backward && whole_segment) {
    // Chain-4 stores into a segment that the window holds whole (video memory's own offsets): each
    // row a copy, with small rows (columns, tiles) stored directly.
    if (shape.width == 1 && shape.tiles == 1) {
      StoreColumn(bytes, static_cast<uint16_t>(off + first * shape.pitch), shape.pitch, data + first, count);
    } else {
      StoreRows(ChainedStores{bytes}, shape, off, first, data + first, count);
    }
    stores_ += count;
    return;
  }
  if (kind == Kind::kUnchained && !period && !shape.backward && whole_segment) {
    if (take == 0xFFFFFFFFu) {
      StoreRows(UnchainedStores<true>{slots_.data(), take}, shape, off, first, data + first, count);
    } else if (take) {
      StoreRows(UnchainedStores<false>{slots_.data(), take}, shape, off, first, data + first, count);
    }
    stores_ += count;
    return;
  }
  SpanCursor c(shape, off, first);
  for (uint32_t i = first; i < end;) {
    const uint32_t len = c.RunLength(end - i);
    // The run covers offsets lo .. lo + len - 1, its bytes in reverse order when it is backward.
    const bool down = c.backward();
    const uint32_t lo = down ? c.at() - (len - 1) : c.at();
    auto byte_at = [&](uint32_t p) { return value(i + (down ? len - 1 - p : p)); };
    const uint32_t a = base + lo;
    if (kind != Kind::kSingle && a >= w.first && a + len <= w.end) {
      const uint32_t wa = a - w.first;
      if (kind == Kind::kChained) {
        // The slots' bytes are the chain-4 addresses (of 64 KB, which the 128 KB window repeats).
        if (!down && !period && (wa & 0xFFFF) + len <= 0x10000) {
          std::memcpy(bytes + (wa & 0xFFFF), data + i, len);
        } else if (period == 1 && (wa & 0xFFFF) + len <= 0x10000) {
          std::memset(bytes + (wa & 0xFFFF), data[0], len);
        } else {
          for (uint32_t p = 0; p < len; ++p) bytes[(wa + p) & 0xFFFF] = byte_at(p);
        }
      } else if (take) {
        // Unchained: every plane of the map mask takes the byte at the same offset.
        for (uint32_t p = 0; p < len; ++p) {
          uint32_t& slot = slots_[Slot(static_cast<uint16_t>(wa + p))];
          slot = (slot & ~take) | (byte_at(p) * 0x01010101u & take);
        }
      }
      stores_ += len;
    } else {
      for (uint32_t k = 0; k < len; ++k) {
        Write(down ? a + len - 1 - k : a + k, value(i + k), seq, gc);
      }
    }
    c.Advance(len);
    i += len;
  }
}

void VideoMemory::ReadSpan(uint32_t base, uint16_t off, const SpanShape& shape, uint32_t first, uint32_t count,
                           uint8_t* out, const Sequencer& seq, const GraphicsController& gc) {
  const Window w = WindowOf(gc.MemoryMap());
  const bool chained = seq.Chain4() && !gc.ReadMode1();
  const uint8_t* bytes = Bytes();
  SpanCursor c(shape, off, first);
  const uint32_t end = first + count;
  for (uint32_t i = first; i < end;) {
    const uint32_t len = c.RunLength(end - i);
    const bool down = c.backward();
    const uint32_t lo = down ? c.at() - (len - 1) : c.at();
    const uint32_t a = base + lo;
    uint8_t* dst = out + (i - first);
    if (chained && a >= w.first && a + len <= w.end) {
      const uint32_t wa = a - w.first;
      for (uint32_t p = 0; p < len; ++p) dst[down ? len - 1 - p : p] = bytes[(wa + p) & 0xFFFF];
      const uint32_t last = down ? wa : wa + len - 1;
      latches_ = slots_[Slot(static_cast<uint16_t>(last & 0xFFFC))];
    } else {
      for (uint32_t k = 0; k < len; ++k) dst[k] = Read(down ? a + len - 1 - k : a + k, seq, gc);
    }
    c.Advance(len);
    i += len;
  }
}

void VideoMemory::CopyRun(uint32_t from, uint32_t to, uint32_t n, const Sequencer& seq, const GraphicsController& gc) {
  const Window w = WindowOf(gc.MemoryMap());
  const bool inside = from >= w.first && from + n <= w.end && to >= w.first && to + n <= w.end;
  if (n && inside && gc.WriteMode() == 1 && !seq.Chain4() && !seq.OddEven() && !gc.OddEven()) {
    // The latch copy: each read loads the latches, each write stores them into the map mask's planes.
    const uint32_t take = PlaneBits(seq.regs.map_mask);
    const uint32_t f0 = from - w.first, t0 = to - w.first;
    for (uint32_t i = 0; i < n; ++i) {
      latches_ = slots_[Slot(static_cast<uint16_t>(f0 + i))];
      if (!take) continue;
      uint32_t& slot = slots_[Slot(static_cast<uint16_t>(t0 + i))];
      slot = (slot & ~take) | (latches_ & take);
    }
    if (take) stores_ += n;
    return;
  }
  for (uint32_t i = 0; i < n; ++i) Write(to + i, Read(from + i, seq, gc), seq, gc);
}

}  // namespace pc::vga
