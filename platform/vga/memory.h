// VGA video memory: 256 KB in four planes of 64 KB, the four latches, and the processor's view of it.
//
// The planes are stored interleaved: word a holds byte a of plane 0 in bits 0..7, of plane 1 in bits
// 8..15, plane 2 in 16..23, plane 3 in 24..31, which is how the display fetches them (all four planes
// at one address per character clock).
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
// The block also counts the stores into its planes, so that a reader keeping something derived from
// them (the renderer's fetched character row) can tell whether the planes may have changed since.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vga/gc.h"
#include "platform/vga/seq.h"

namespace pc::vga {

inline constexpr uint32_t kPlaneSize = 0x10000;

class VideoMemory {
 public:
  VideoMemory() : planes_(kPlaneSize, 0) {}

  uint8_t Plane(int plane, uint16_t offset) const { return static_cast<uint8_t>(planes_[offset] >> (8 * plane)); }
  void SetPlane(int plane, uint16_t offset, uint8_t v) {
    ++stores_;
    const unsigned shift = 8 * static_cast<unsigned>(plane);
    planes_[offset] = (planes_[offset] & ~(0xFFu << shift)) | (uint32_t{v} << shift);
  }
  // All four planes at one offset (byte k = plane k).
  uint32_t Word(uint16_t offset) const { return planes_[offset]; }
  const uint32_t* Words() const { return planes_.data(); }
  uint32_t Latches() const { return latches_; }
  // The number of stores into the planes so far (Clear, SetPlane and processor writes).
  uint64_t Stores() const { return stores_; }
  void Clear();

  // Processor access at offset 0..1FFFFh from A0000h.
  uint8_t Read(uint32_t offset, const Sequencer& seq, const GraphicsController& gc);
  void Write(uint32_t offset, uint8_t value, const Sequencer& seq, const GraphicsController& gc);

 private:
  std::vector<uint32_t> planes_;
  uint32_t latches_ = 0;  // byte k = latch of plane k
  uint64_t stores_ = 0;   // stores into the planes so far
};

}  // namespace pc::vga
