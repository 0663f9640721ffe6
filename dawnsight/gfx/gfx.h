// The demo's graphics layer: the VGA screen layer, palettes and fades, the picture loaders and the
// buffer blits and blends, each a unit holding the machine and its own globals. The demo holds one Gfx;
// a test builds a fresh machine and a Gfx.
#pragma once

#include "dawnsight/gfx/vga.h"
#include "platform/machine.h"

namespace dawnsight {

struct Gfx {
  explicit Gfx(pc::Machine& m) : vga(m) {}
  Gfx(const Gfx&) = delete;
  Gfx& operator=(const Gfx&) = delete;

  VgaLayer vga;
};

}  // namespace dawnsight
