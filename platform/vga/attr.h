// The VGA attribute controller: text attributes and pixel values to DAC indices, the screen enable,
// blinking, the ninth dot of line-graphics characters and horizontal pel panning.
//
// Modelled: the index/data flip-flop of port 3C0h (reset to "index" by reading Input Status 1), the
// palette address source bit 5 of the index (clear = the display is blanked), the 21 registers (read
// through 3C1h). Left out: palette writes are accepted whatever bit 5 holds, and the overscan colour
// is stored only (the frame holds the displayed area alone).
#pragma once

#include <cstdint>

namespace pc::vga {

struct AttrRegs {
  uint8_t index = 0;               // 3C0h index byte: bits 0..4 register, bit 5 palette address source
  bool flip_flop_data = false;     // the next 3C0h write is data (true) or an index (false)
  uint8_t palette[16] = {};        // 00h..0Fh: colour 0..15 to bits 0..5 of the DAC index
  uint8_t mode_control = 0;        // 10h: bit 0 graphics, bit 2 line graphics, bit 3 blink, bit 5 pel panning compatibility, bit 6 8-bit colour, bit 7 palette bits 5-4 from 14h
  uint8_t overscan = 0;            // 11h: border colour
  uint8_t color_plane_enable = 0;  // 12h: bits 0..3 planes that feed the colour value
  uint8_t pel_panning = 0;         // 13h: bits 0..3 horizontal pel panning
  uint8_t color_select = 0;        // 14h: bits 0..1 DAC index bits 4-5 (with 10h bit 7), bits 2..3 DAC index bits 6-7
};

class AttributeController {
 public:
  AttrRegs regs;

  // Reading Input Status 1 sets the flip-flop to "index".
  void ResetFlipFlop() { regs.flip_flop_data = false; }
  void Write(uint8_t v);          // port 3C0h
  uint8_t ReadIndex() const { return regs.index; }  // port 3C0h read
  uint8_t ReadData() const;       // port 3C1h

  bool DisplayEnabled() const { return (regs.index & 0x20) != 0; }
  bool Graphics() const { return (regs.mode_control & 0x01) != 0; }
  bool LineGraphics() const { return (regs.mode_control & 0x04) != 0; }
  bool Blink() const { return (regs.mode_control & 0x08) != 0; }
  bool PanningCompatibility() const { return (regs.mode_control & 0x20) != 0; }
  bool EightBitColor() const { return (regs.mode_control & 0x40) != 0; }
  // The DAC index of a 4-bit colour value: colour plane enable, palette register, colour select.
  uint8_t DacIndex(uint8_t color) const {
    const uint8_t p = regs.palette[color & regs.color_plane_enable & 0x0F];
    const uint8_t high = static_cast<uint8_t>((regs.color_select & 0x0C) << 4);
    if (regs.mode_control & 0x80) return static_cast<uint8_t>(high | ((regs.color_select & 0x03) << 4) | (p & 0x0F));
    return static_cast<uint8_t>(high | (p & 0x3F));
  }
};

}  // namespace pc::vga
