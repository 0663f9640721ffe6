// VGA video memory: 256 KB in four planes of 64 KB, the four latches, and the processor's view of it.
//
// Storage: the four planes are interleaved, one 32-bit slot per plane offset holding byte o of plane 0
// in bits 0..7, plane 1 in 8..15, plane 2 in 16..23 and plane 3 in 24..31 (all four planes at one
// address, as the display fetches them and as the latches hold them). The slots are ordered so that the
// common cases are plain copies: plane offset o lives in slot ((o & 3) << 14) | (o >> 2). The offsets
// that chain-4 reaches (multiples of 4) fill slots 0..3FFFh in order, so the byte at index a of the slots
// is chain-4 address a (mode 13h rows are one copy) and the doubleword display fetch of address count ma
// is slot ma; an unchained write to all four planes is one 32-bit store.
//
// The processor's window A0000h..BFFFFh is mapped by the graphics controller's memory map select
// (06h bits 2-3: 0 = A0000h 128 KB, 1 = A0000h 64 KB, 2 = B0000h 32 KB, 3 = B8000h 32 KB); an address
// outside the selected window reads FFh and ignores writes. Inside it:
// - chain-4 (sequencer 04h bit 3): address a reaches plane a & 3 at plane offset a & FFFCh;
// - odd/even (sequencer 04h bit 2 clear for writes, GC 05h bit 4 for reads): even addresses reach
//   planes 0 and 2, odd addresses planes 1 and 3, at plane offset a & FFFEh;
// - otherwise every plane at offset a; writes go to the planes of the map mask, reads return the
//   plane of the read map select (read mode 0) or the colour compare result (read mode 1).
// Every read loads the four latches from the plane offset it reaches; writes go through the graphics
// controller's data path (write modes 0..3, write mode 1 stores the latches).
//
// Spans: WriteSpan, ReadSpan and CopyRun do what the same single accesses would do, in the same order,
// with the register state held for the whole span.
//
// The block also counts the stores into its planes, so that a reader keeping something derived from
// them (the renderer's fetched character row) can tell whether the planes may have changed since.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "platform/span.h"
#include "platform/vga/gc.h"
#include "platform/vga/seq.h"

namespace pc::vga {

static_assert(std::endian::native == std::endian::little, "the slots are read as bytes in plane order");

inline constexpr uint32_t kPlaneSize = 0x10000;

class VideoMemory {
 public:
  VideoMemory() : slots_(kPlaneSize, 0) {}

  // The slot that holds the four planes at plane offset o.
  static constexpr uint16_t Slot(uint16_t o) { return static_cast<uint16_t>(((o & 3u) << 14) | (o >> 2)); }

  uint8_t Plane(int plane, uint16_t offset) const {
    return static_cast<uint8_t>(slots_[Slot(offset)] >> (8 * plane));
  }
  void SetPlane(int plane, uint16_t offset, uint8_t v) {
    ++stores_;
    Bytes()[4u * Slot(offset) + static_cast<unsigned>(plane)] = v;
  }
  // All four planes at one offset (byte k = plane k).
  uint32_t Word(uint16_t offset) const { return slots_[Slot(offset)]; }
  // The slots themselves, for the display fetch: Word(o) is Slots()[Slot(o)].
  const uint32_t* Slots() const { return slots_.data(); }
  uint32_t Latches() const { return latches_; }
  // The number of stores into the planes so far (Clear, SetPlane and processor writes).
  uint64_t Stores() const { return stores_; }
  void Clear();

  // Processor access at offset 0..1FFFFh from A0000h.
  uint8_t Read(uint32_t offset, const Sequencer& seq, const GraphicsController& gc);
  void Write(uint32_t offset, uint8_t value, const Sequencer& seq, const GraphicsController& gc);

  // Bytes first .. first + count - 1 of a span of processor writes at offsets base + (offset along the
  // shape from off); byte i is data[i], or data[i % period] with a period (a fill pattern).
  void WriteSpan(uint32_t base, uint16_t off, const SpanShape& shape, uint32_t first, uint32_t count,
                 const uint8_t* data, uint32_t period, const Sequencer& seq, const GraphicsController& gc);
  // The same for reads, byte i into out[i - first].
  void ReadSpan(uint32_t base, uint16_t off, const SpanShape& shape, uint32_t first, uint32_t count, uint8_t* out,
                const Sequencer& seq, const GraphicsController& gc);
  // n moves (a read at from + i, then a write of what it returned at to + i), in order.
  void CopyRun(uint32_t from, uint32_t to, uint32_t n, const Sequencer& seq, const GraphicsController& gc);

 private:
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(slots_.data()); }

  std::vector<uint32_t> slots_;
  uint32_t latches_ = 0;  // byte k = latch of plane k
  uint64_t stores_ = 0;   // stores into the planes so far
};

}  // namespace pc::vga
