// The video BIOS's tables: the register set of each display mode it can set, and its default palettes.
//
// Models: the standard VGA parameter tables of mode 03h (80x25 colour text, 9x16 cells, 720x400) and mode
// 13h (320x200 with 256 colours, chained), as the mode set writes them to the Miscellaneous Output
// register, the Sequencer, the CRTC, the Graphics Controller and the Attribute Controller; the BIOS data
// area values that go with each mode; the 64-colour default DAC of the 16-colour modes; and the default
// 256-colour DAC of mode 13h. Leaves out: every other mode (the CGA, EGA, monochrome and planar
// graphics modes), the 200- and 350-line text variants and the 8x8/8x14 fonts.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

struct VideoModeTable {
  uint8_t mode;                  // BIOS mode number
  uint8_t columns;               // text columns (BIOS data area 004Ah)
  uint8_t rows;                  // text rows (004Ah + 1)
  uint8_t char_height;           // scan lines per character (0085h)
  uint16_t page_size;            // bytes of video memory per page (004Ch)
  uint16_t segment;              // where the processor sees the screen
  bool text;                     // an alphanumeric mode (font load, cells cleared to 0720h)
  uint8_t mode_control;          // the CGA mode control value the BIOS keeps at 0065h
  uint8_t misc;                  // Miscellaneous Output (3C2h)
  std::array<uint8_t, 5> seq;    // Sequencer 00h..04h
  std::array<uint8_t, 25> crtc;  // CRTC 00h..18h
  std::array<uint8_t, 9> gc;     // Graphics Controller 00h..08h
  std::array<uint8_t, 21> attr;  // Attribute Controller 00h..14h
};

// The table of a mode the BIOS supports (03h, 13h), or nullptr.
const VideoModeTable* FindVideoMode(uint8_t mode);

// A DAC load: 256 RGB triples of 6-bit components.
using DacTable = std::array<uint8_t, 768>;

// The 16-colour modes' DAC: entries 0..63 are the 64 EGA colours (bits 0..2 blue, green, red at 2/3
// intensity, bits 3..5 the same at 1/3), entries 64..255 black.
DacTable EgaDefaultDac();

// Mode 13h's DAC: the 16 CGA colours, 16 greys, then nine blocks of 24 hues (three intensities, three
// saturations each), the last eight entries black.
DacTable Vga256DefaultDac();

}  // namespace pc
