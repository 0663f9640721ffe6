// FullRotozoom: switched off in the shipped show; mode 13h, after JellyAndWaves. A picture (image 20 of
// sighting.pxo, on the screen and as the texture in WorkB) spun and shrunk over columns 0..254 of the
// whole screen by the clipped rotozoom, 151 unpaced frames. Ends on its last frame.
#include "dawnsight/demo.h"
#include "dawnsight/parts/parts.h"

namespace dawnsight {

namespace {

// The picture the part spins: image 20 of sighting.pxo (the archive code the part was written for names no
// archive the loader knows).
constexpr uint16_t kRotozoomArchive = 1;
constexpr uint16_t kRotozoomImage = 20;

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
  int16_t angle = 192, angleStep = 2, zoom = 513, zoomStep = 2;

  // 3. 151 frames as fast as the machine draws them.
  for (uint16_t frame = 0; frame <= 150; ++frame) {
    demo.kernels.RotoZoomClipped(0, 0, 255, 200, static_cast<uint16_t>(angle), static_cast<uint16_t>(zoom), kWorkB,
                                 kVideoMem);
    zoom = static_cast<int16_t>(zoom + zoomStep);
    if (zoom <= 2 || zoom >= 255) zoomStep = static_cast<int16_t>(-zoomStep);
    angle = static_cast<int16_t>(angle + angleStep);
    if (angle >= 255) angle = 0;
  }
}

}  // namespace dawnsight
