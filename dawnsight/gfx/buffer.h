// A 64 KB picture buffer named by its segment value, with 16-bit offsets that wrap.
//
// The three buffers of the memory plan are WorkA (7000h) and WorkB (8000h) in conventional memory, and
// VideoMem (A000h), the VGA's window. Reads and writes of a work buffer go straight to the machine's
// memory (the routine that does them charges their cost); those of VideoMem go through Machine::Peek and
// Poke, so the adapter sees every access in order and the machine charges its bus time. A loop that
// writes a row (or a column, or a run of small tiles) hands it over as a span (WriteSpan, FillSpan): the
// same bytes in the same order, at the same cost, with the charges the loop makes before each row of
// the span (pc::RowCharges), which a work buffer's rows pay too.
#pragma once

#include <algorithm>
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
  // Whether the 64 KB of this buffer and of o share a byte.
  bool Overlaps(const Buffer& o) const {
    const uint32_t a = uint32_t{seg_} << 4, b = uint32_t{o.seg_} << 4;
    return a < b + 0x10000 && b < a + 0x10000;
  }
  // A kernel reading this buffer may gather a whole row of its reads before it stores them into dst (a
  // batch, see PutRow) when the reads are free work-buffer reads that no store of the row can change.
  bool CanBatchInto(const Buffer& dst) const { return ram_ && !Overlaps(dst); }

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
    for (uint32_t done = 0; done < n;) {
      const uint16_t len = static_cast<uint16_t>(std::min<uint32_t>(n - done, 0xFFFF));
      FillSpan(static_cast<uint16_t>(off + done), pc::Row(len), v);
      done += len;
    }
  }
  // data[0], data[1], ... along the shape (span.h), as that many Put calls would store them.
  void WriteSpan(uint16_t off, const pc::SpanShape& shape, const uint8_t* data, const pc::RowCharges& before_row = {}) {
    if (!ram_) {
      machine_.WriteSpan(seg_, off, shape, data, before_row);
      return;
    }
    StoreSpan(off, shape, before_row, [data](uint32_t i) { return data[i]; });
  }
  void FillSpan(uint16_t off, const pc::SpanShape& shape, uint8_t v, const pc::RowCharges& before_row = {}) {
    if (!ram_) {
      machine_.FillSpan(seg_, off, shape, v, before_row);
      return;
    }
    StoreSpan(off, shape, before_row, [v](uint32_t) { return v; });
  }

 private:
  template <typename Value>
  void StoreSpan(uint16_t off, const pc::SpanShape& shape, const pc::RowCharges& before_row, Value value) {
    pc::SpanCursor c(shape, off, 0);
    const uint32_t n = shape.Bytes();
    for (uint32_t i = 0; i < n;) {
      if (i % shape.width == 0 && before_row.steps > 0) {
        machine_.Spend(before_row.first);
        if (before_row.steps > 1) machine_.Spend(before_row.second);
      }
      const uint32_t len = c.RunLength(std::min<uint32_t>(n - i, shape.width - i % shape.width));
      uint8_t* p = ram_ + c.at();
      for (uint32_t k = 0; k < len; ++k) *(c.backward() ? p - k : p + k) = value(i + k);
      c.Advance(len);
      i += len;
    }
  }

  pc::Machine& machine_;
  uint16_t seg_;
  uint8_t* ram_;
};

// Stores value(0), value(1), ... at n offsets from off up (or down), as that many Put calls would: as
// spans when batch is set (the caller's reads for the values take no time of their own), else one Put at
// a time.
template <typename Value>
void PutRow(Buffer& dst, uint16_t off, uint32_t n, bool down, bool batch, Value value) {
  if (!batch) {
    for (uint32_t i = 0; i < n; ++i) dst.Put(static_cast<uint16_t>(down ? off - i : off + i), value(i));
    return;
  }
  uint8_t row[1024];
  for (uint32_t done = 0; done < n;) {
    const uint16_t len = static_cast<uint16_t>(std::min<uint32_t>(n - done, sizeof row));
    for (uint16_t k = 0; k < len; ++k) row[k] = value(done + k);
    dst.WriteSpan(static_cast<uint16_t>(down ? off - done : off + done), down ? pc::RowDown(len) : pc::Row(len), row);
    done += len;
  }
}

}  // namespace dawnsight
