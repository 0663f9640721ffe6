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

#include "dawnsight/wrap.h"
#include "platform/machine.h"

namespace dawnsight {

// A 16-bit offset: the low 16 bits of an address computed wider, as the processor's offset register
// keeps them.
inline constexpr u16 Off(u32 v) { return Wrap16(v & 0xFFFF); }

class Buffer {
 public:
  Buffer(pc::Machine& machine, u16 seg)
      : machine_(machine), seg_(seg), ram_(seg <= 0xA000 - 0x1000 ? machine.Ram(seg) : nullptr) {}

  u16 seg() const { return seg_; }
  // The host memory of a work buffer, or nullptr for a buffer behind the machine's memory map.
  u8* ram() const { return ram_; }
  // Whether the 64 KB of this buffer and of o share a byte.
  bool Overlaps(const Buffer& o) const {
    const u32 a = u32{seg_} << 4, b = u32{o.seg_} << 4;
    return a < b + 0x10000 && b < a + 0x10000;
  }
  // A kernel reading this buffer may gather a whole row of its reads before it stores them into dst (a
  // batch, see PutRow) when the reads are free work-buffer reads that no store of the row can change.
  bool CanBatchInto(const Buffer& dst) const { return ram_ && !Overlaps(dst); }

  u8 Get(u16 off) const { return ram_ ? ram_[off] : machine_.Peek(seg_, off); }
  void Put(u16 off, u8 v) {
    if (ram_) {
      ram_[off] = v;
    } else {
      machine_.Poke(seg_, off, v);
    }
  }
  u16 GetW(u16 off) const { return Wrap16(Get(off) | (Get(Wrap16(off + 1)) << 8)); }
  void PutW(u16 off, u16 v) {
    Put(off, Wrap8(v & 0xFF));
    Put(Wrap16(off + 1), Wrap8(v >> 8));
  }
  // n bytes of value v from off on, wrapping at 64 KB.
  void Fill(u16 off, u32 n, u8 v) {
    for (u32 done = 0; done < n;) {
      const u16 len = Wrap16(std::min<u32>(n - done, 0xFFFF));
      FillSpan(Wrap16(off + done), pc::Row(len), v);
      done += len;
    }
  }
  // data[0], data[1], ... along the shape (span.h), as that many Put calls would store them.
  void WriteSpan(u16 off, const pc::SpanShape& shape, const u8* data, const pc::RowCharges& before_row = {}) {
    if (!ram_) {
      machine_.WriteSpan(seg_, off, shape, data, before_row);
      return;
    }
    StoreSpan(off, shape, before_row, [data](u32 i) { return data[i]; });
  }
  void FillSpan(u16 off, const pc::SpanShape& shape, u8 v, const pc::RowCharges& before_row = {}) {
    if (!ram_) {
      machine_.FillSpan(seg_, off, shape, v, before_row);
      return;
    }
    StoreSpan(off, shape, before_row, [v](u32) { return v; });
  }

 private:
  template <typename Value>
  void StoreSpan(u16 off, const pc::SpanShape& shape, const pc::RowCharges& before_row, Value value) {
    pc::SpanCursor c(shape, off, 0);
    const u32 n = shape.Bytes();
    for (u32 i = 0; i < n;) {
      if (i % shape.width == 0 && before_row.steps > 0) {
        machine_.Spend(before_row.first);
        if (before_row.steps > 1) machine_.Spend(before_row.second);
      }
      const u32 len = c.RunLength(std::min<u32>(n - i, shape.width - i % shape.width));
      u8* p = ram_ + c.at();
      for (u32 k = 0; k < len; ++k) *(c.backward() ? p - k : p + k) = value(i + k);
      c.Advance(len);
      i += len;
    }
  }

  pc::Machine& machine_;
  u16 seg_;
  u8* ram_;
};

// Calls body(get), where get(off) is b.Get(off): a plain load from the buffer's host memory when it has
// one, so that an inner loop does not ask which kind of buffer it reads for every byte.
template <typename Body>
void WithReader(const Buffer& b, Body body) {
  if (const u8* ram = b.ram()) {
    body([ram](u16 off) { return ram[off]; });
  } else {
    body([&b](u16 off) { return b.Get(off); });
  }
}

// Stores n values at offsets from off up (or down) as spans, as that many Put calls would, where the
// values cost no time of their own to make (the caller's reads are free work-buffer reads that no store
// of the row can change): fill(first, len, out) puts values first .. first + len - 1 into out.
template <typename Fill>
void PutRowBatched(Buffer& dst, u16 off, u32 n, bool down, Fill fill) {
  u8 row[1024];
  for (u32 done = 0; done < n;) {
    const u16 len = Wrap16(std::min<u32>(n - done, sizeof row));
    fill(done, u32{len}, row);
    dst.WriteSpan(Wrap16(down ? off - done : off + done), down ? pc::RowDown(len) : pc::Row(len), row);
    done += len;
  }
}

// Stores value(0), value(1), ... at n offsets from off up (or down), as that many Put calls would: as
// spans when batch is set (see PutRowBatched), else one Put at a time. value is called once for each i,
// in order, so it may step state of its own.
template <typename Value>
void PutRow(Buffer& dst, u16 off, u32 n, bool down, bool batch, Value value) {
  if (!batch) {
    for (u32 i = 0; i < n; ++i) dst.Put(Wrap16(down ? off - i : off + i), value(i));
    return;
  }
  // (The row is this function's own, so that the compiler knows its stores leave value's state alone.)
  u8 row[1024];
  for (u32 done = 0; done < n;) {
    const u32 len = std::min<u32>(n - done, sizeof row);
    u32 k = 0;
    for (; k + 4 <= len; k += 4) {
      row[k] = value(done + k);
      row[k + 1] = value(done + k + 1);
      row[k + 2] = value(done + k + 2);
      row[k + 3] = value(done + k + 3);
    }
    for (; k < len; ++k) row[k] = value(done + k);
    const u16 len16 = Wrap16(len);
    dst.WriteSpan(Wrap16(down ? off - done : off + done), down ? pc::RowDown(len16) : pc::Row(len16), row);
    done += len;
  }
}

}  // namespace dawnsight
