// The character generator's default 8x16 font: 256 glyphs of 16 scan lines, one byte per line, bit 7
// the leftmost dot, in code page 437 order. The BIOS copies it into plane 2 (32 bytes per character)
// at every text mode set.
//
// The data is generated at build time from the system's 8x16 console font, glyph by glyph through the
// code page 437 table (cp437.h); box-drawing and block characters that font lacks are drawn by rule,
// the symbol glyphs it lacks (01h..1Fh, 7Fh) from small drawings in the generator.
#pragma once

#include <cstdint>
#include <span>

namespace pc::vga {

// Glyph c occupies bytes 16c..16c+15.
std::span<const uint8_t, 4096> DefaultFont8x16();

}  // namespace pc::vga
