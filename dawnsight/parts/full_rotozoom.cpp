// FullRotozoom: switched off in the shipped show; mode 13h, after JellyAndWaves. A picture (image 20 of
// sighting.pxo, on the screen and as the texture in WorkB) spun and shrunk over columns 0..254 of the
// whole screen by the clipped rotozoom, 151 unpaced frames. Ends on its last frame.
#include "dawnsight/demo.h"
#include "dawnsight/parts/parts.h"
#include "dawnsight/wrap.h"

namespace dawnsight {

namespace {

// The picture the part spins: image 20 of sighting.pxo (the archive code the part was written for names no
// archive the loader knows).
constexpr u16 kRotozoomArchive = 1;
constexpr u16 kRotozoomImage = 20;

}  // namespace

void FullRotozoom(Demo& demo) {
  VgaLayer& vga = demo.gfx.vga;
  PcxLoader& pcx = demo.gfx.pcx;

  // 1. The picture on the screen and, as the texture, in WorkB.
  vga.ScreenOn();
  vga.ScreenOff();
  pcx.LoadArchiveImage(kRotozoomArchive, kRotozoomImage, 0, 0, kVideoMem, 0, 0);
  vga.ScreenOn();
  pcx.LoadArchiveImage(kRotozoomArchive, kRotozoomImage, 0, 0, kWorkB, 0, 0);
  vga.CopySineTable();

  // 2.
  s16 angle = 192, angleStep = 2, zoom = 513, zoomStep = 2;

  // 3. 151 frames as fast as the machine draws them.
  for (u16 frame = 0; frame <= 150; ++frame) {
    demo.kernels.RotoZoomClipped(0, 0, 255, 200, Wrap16(angle), Wrap16(zoom), kWorkB, kVideoMem);
    zoom = Signed16(zoom + zoomStep);
    if (zoom <= 2 || zoom >= 255) zoomStep = Signed16(-zoomStep);
    angle = Signed16(angle + angleStep);
    if (angle >= 255) angle = 0;
  }
}

}  // namespace dawnsight
