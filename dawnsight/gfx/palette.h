// Palettes and fades of the demo.
//
// Models the DAC primitives (single colour writes and reads through ports 3C8h/3C7h/3C9h, block writes
// through the video BIOS), the saved copy of a palette in WorkA that every fade works from, the four
// single-step fades, the two fixed ramp palettes and the glow-band colour cycling. Colour 255 is never
// saved nor faded. A fade is one step: the effects own the loops and the waits between steps.
#pragma once

#include <cstdint>

#include "dawnsight/gfx/vga.h"
#include "dawnsight/wrap.h"
#include "platform/machine.h"

namespace dawnsight {

struct Rgb {
  u8 r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

class Palette {
 public:
  Palette(pc::Machine& machine, VgaLayer& vga) : machine(machine), vga(vga) {}
  Palette(const Palette&) = delete;
  Palette& operator=(const Palette&) = delete;

  void SetDacColor(u8 index, u8 r, u8 g, u8 b);
  Rgb ReadDacColor(u8 index);
  // Colours first .. first+count-1 from count RGB triples at table (INT 10h AX = 1012h).
  void SetDacBlock(u16 first, u16 count, const u8* table);
  // SavedPalette := DAC colours 0..254.
  void SavePalette();
  // waits blanking intervals (0: 65536; one per displayed line), then colours 0..254 := SavedPalette darkened by amount.
  void FadeDownStep(u8 amount, u16 waits);
  // waits+1 blanking intervals, then colours 0..254 := SavedPalette brightened towards white by level.
  void FadeWhiteStep(u8 level, u16 waits);
  // The same for colours 1..254; colour 0 keeps its DAC value.
  void FadeWhiteStepKeep0(u8 level, u16 waits);
  // Colours first .. stop-1 (at least colour first) darkened by amount; no wait.
  void FadeRangeStep(u8 amount, u8 first, u8 stop);
  // Six 21-step ramps from colour 65 (grey, red, green, blue, yellow, magenta).
  void SetRampPalette();
  // Black, blue, purple, red, orange, yellow, white in colours 100..180.
  void SetFirePalette();
  // Colours 84 down to 66 from the glow window of GlowTable; the window moves one colour.
  void CycleGlowBand();

  pc::Machine& machine;
  VgaLayer& vga;
  s16 GlowOffset = 0;  // byte offset of the visible window into GlowTable, a multiple of 3 in 0..60
  s16 GlowStep = 0;    // +3 or -3

 private:
  void WriteDarkened(u8 colour, u8 amount);
  void WriteBrightened(u8 colour, u8 level);
};

}  // namespace dawnsight
