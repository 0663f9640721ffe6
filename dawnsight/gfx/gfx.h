// The demo's graphics layer: the VGA screen layer, palettes and fades, the picture loaders and the
// buffer blits and blends, each a unit holding the machine and its own globals. The demo holds one Gfx;
// a test builds a fresh machine and a Gfx.
#pragma once

#include "dawnsight/gfx/blit.h"
#include "dawnsight/gfx/gif.h"
#include "dawnsight/gfx/palette.h"
#include "dawnsight/gfx/pcx.h"
#include "dawnsight/gfx/vga.h"
#include "platform/machine.h"

namespace dawnsight {

struct Gfx {
  explicit Gfx(pc::Machine& m) : vga(m), palette(m, vga), gif(m, vga, palette), pcx(m, vga, palette, gif), blits(m, vga) {}
  Gfx(const Gfx&) = delete;
  Gfx& operator=(const Gfx&) = delete;

  VgaLayer vga;
  Palette palette;
  GifLoader gif;
  PcxLoader pcx;
  Blits blits;
};

}  // namespace dawnsight
