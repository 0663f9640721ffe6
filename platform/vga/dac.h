// The VGA DAC: 256 colour entries of three 6-bit components, the pixel mask and the index ports.
//
// Modelled: 3C6h pixel mask, 3C7h read index (write) and DAC state (read), 3C8h write index, 3C9h data
// with its three-step component counter. Writes collect red, green and blue and store the entry when
// blue arrives, then move on to the next entry; reads step the same way. Each entry also keeps its
// display colour: a 6-bit component v becomes the 8-bit (v << 2) | (v >> 4), so 0 stays 0 and 63
// becomes 255.
#pragma once

#include <cstdint>

namespace pc::vga {

struct DacRegs {
  uint8_t pixel_mask = 0xFF;    // 3C6h: ANDed with every pixel value before the lookup
  uint8_t read_index = 0;       // 3C7h write: the entry the next 3C9h reads return
  uint8_t write_index = 0;      // 3C8h: the entry the next completed 3C9h write triple stores
  uint8_t read_step = 0;        // 0..2: the component the next 3C9h read returns
  uint8_t write_step = 0;       // 0..2: the component the next 3C9h write gives
  uint8_t pending[3] = {};      // components written so far for the entry at write_index
  bool reading = false;         // 3C7h read: 3 after a read index was set, 0 after a write index
  uint8_t entry[256][3] = {};   // red, green, blue, 6 bits each
};

class Dac {
 public:
  DacRegs regs;
  uint32_t rgb[256] = {};       // entry[i] as display colour 0x00RRGGBB

  void WriteMask(uint8_t v) { regs.pixel_mask = v; }
  void WriteReadIndex(uint8_t v);
  void WriteWriteIndex(uint8_t v);
  void WriteData(uint8_t v);
  uint8_t ReadData();
  uint8_t ReadState() const { return regs.reading ? 0x03 : 0x00; }

  static constexpr uint8_t To8Bit(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }
  // Display colour of pixel value v (after the pixel mask).
  uint32_t Color(uint8_t v) const { return rgb[v & regs.pixel_mask]; }
  void SetEntry(uint8_t i, uint8_t r, uint8_t g, uint8_t b);
};

}  // namespace pc::vga
