#include "platform/vga/memory.h"

#include <algorithm>
#include <optional>

namespace pc::vga {
namespace {

// The address inside the window that the memory map select opens, if offset lies in it.
std::optional<uint32_t> WindowAddress(uint32_t offset, uint8_t map) {
  switch (map) {
    case 0: return offset;
    case 1: if (offset < 0x10000) return offset; break;
    case 2: if (offset >= 0x10000 && offset < 0x18000) return offset - 0x10000; break;
    default: if (offset >= 0x18000 && offset < 0x20000) return offset - 0x18000; break;
  }
  return std::nullopt;
}

}  // namespace

void VideoMemory::Clear() {
  std::fill(planes_.begin(), planes_.end(), 0u);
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
  latches_ = planes_[plane_offset];
  if (gc.ReadMode1()) return gc.CompareColor(latches_);
  return static_cast<uint8_t>(latches_ >> (8 * plane));
}

void VideoMemory::Write(uint32_t offset, uint8_t value, const Sequencer& seq, const GraphicsController& gc) {
  const std::optional<uint32_t> a = WindowAddress(offset, gc.MemoryMap());
  if (!a) return;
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
  uint32_t keep = 0xFFFFFFFFu;
  for (int p = 0; p < 4; ++p) {
    if (planes & (1 << p)) keep &= ~(0xFFu << (8 * p));
  }
  const uint32_t data = gc.WriteData(value, latches_);
  ++stores_;
  planes_[plane_offset] = (planes_[plane_offset] & keep) | (data & ~keep);
}

}  // namespace pc::vga
