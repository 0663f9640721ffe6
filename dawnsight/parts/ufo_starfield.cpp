// UfoStarfield: switched off in the shipped show; mode 13h. "ufo.pcx" loaded straight to the screen fades
// in, a white flash, then 2001 unpaced frames of a 1000-star field (the star table at the start of WorkA).
// Ends on the last starfield frame.
#include "dawnsight/demo.h"
#include "dawnsight/parts/parts.h"
#include "dawnsight/wrap.h"

namespace dawnsight {

void UfoStarfield(Demo& demo) {
  VgaLayer& vga = demo.gfx.vga;
  Palette& palette = demo.gfx.palette;
  auto all = [&](u8 v) {
    for (u16 c = 0; c <= 255; ++c) palette.SetDacColor(Wrap8(c), v, v, v);
  };

  // 1.
  vga.SetGraphMode(0);
  vga.ScreenOff();
  for (u16 p = 0; p <= 3; ++p) vga.ClearPage(p, 0);
  vga.SetPixelHeight(2);
  // 2. The picture straight to the screen, with its palette.
  demo.gfx.pcx.LoadPicture("ufo.pcx", 0, 0, kVideoMem, 0, 1);
  // 3.
  palette.SavePalette();
  all(0);
  vga.ScreenOn();
  // 4. Up from black in 64 steps of 1500 blanking intervals.
  for (s16 level = 63; level >= 0; --level) palette.FadeDownStep(Wrap8(level), 1500);
  // 5.
  vga.WaitFrames(180);
  // 6. The white flash.
  all(63);
  vga.WaitFrames(5);
  all(0);
  demo.machine.Trace("UfoStarfield: stars");
  // 7. The stars: dim far away, fading to black as they come close.
  for (u16 p = 0; p <= 3; ++p) vga.ClearPage(p, 0);
  demo.kernels.StarfieldInit(1000);
  palette.SetDacColor(0, 0, 0, 0);
  for (u16 i = 0; i <= 15; ++i) {
    const u8 v = Wrap8(4 * i);
    palette.SetDacColor(Wrap8(240 + i), v, v, v);
  }
  // 8. 2001 frames as fast as the machine draws them.
  for (u16 frame = 0; frame <= 2000; ++frame) demo.kernels.StarfieldStep(1000, 1, 1, 1, 250);
}

}  // namespace dawnsight
