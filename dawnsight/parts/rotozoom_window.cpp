// RotozoomWindow: a picture zooms out over the whole screen, then a window inside it shows a second
// picture spinning and zooming in and out, and at the end the four frame lines just outside the window
// slide away. Linear mode, as the part before leaves it; the zoom-out and the window loop run as fast as
// the drawing allows.
//
// Leaves: the window's last frame with the moved lines on screen, image 17's palette in the DAC, image 4
// in WorkB (with colour 1 in FA00h..FFFFh), image 17 and SineCopy in WorkA.
#include <cstring>

#include "dawnsight/demo.h"
#include "dawnsight/gfx/cost.h"
#include "dawnsight/parts/parts.h"
#include "dawnsight/wrap.h"

namespace dawnsight {

namespace {

// pixel (x, y) of the linear screen
u16 At(u16 x, u16 y) { return Off(y * 320u + x); }

}  // namespace

void RotozoomWindow(Demo& demo) {
  pc::Machine& m = demo.machine;
  VgaLayer& vga = demo.gfx.vga;
  Buffer screen = vga.Seg(kVideoMem);

  demo.gfx.palette.SetDacColor(1, 0, 0, 8);
  for (u16 page = 0; page < 4; ++page) vga.ClearPage(page, 1);
  demo.gfx.pcx.LoadArchiveImage(1, 4, 0, 0, kWorkB, 0, 0);
  demo.gfx.pcx.LoadArchiveImage(1, 17, 0, 0, kWorkA, 0, 0);
  vga.CopySineTable();
  demo.gfx.blits.ZoomOutSequence(30, 15, 450, kWorkA);

  s16 angle = 192;
  s16 angle_step = 2;
  s16 zoom = 70;
  s16 zoom_step = 2;
  // Texture rows 200..204 of the wrap-around field: a band of colour 1 between repetitions.
  std::memset(m.Ram(kWorkB) + 0xFA00, 1, 0x10000 - 0xFA00);
  m.Cycles(768 * cost::kRepMovswPerWord);
  m.ChargeRamBytes(1536);

  m.Trace("RotozoomWindow: window");
  for (s16 frame = 0; frame <= 430; ++frame) {
    demo.gfx.blits.RotoZoom(19, 21, 281, 160, Wrap16(angle), Wrap16(zoom), kWorkB, kVideoMem);
    zoom = Signed16(zoom + zoom_step);
    if (zoom < 50 || zoom == 500) zoom_step = Signed16(-zoom_step);
    angle = Signed16(angle + angle_step);
    if (angle >= 255) angle = 0;
  }

  m.Trace("RotozoomWindow: vertical lines");
  // Column 18 moves up one pixel, column 300 down one pixel, once a frame.
  for (int frame = 0; frame < 200; ++frame) {
    m.Cycles(2 * 199 * cost::kPixelMove);
    for (u16 r = 0; r <= 198; ++r) screen.Put(At(18, r), screen.Get(At(18, Wrap16(r + 1))));
    for (u16 r = 199; r >= 1; --r) screen.Put(At(300, r), screen.Get(At(300, Wrap16(r - 1))));
    vga.WaitVRetrace();
  }
  m.Trace("RotozoomWindow: horizontal lines");
  // Row 20 moves left one pixel (the copy runs on as one 320-byte block into row 21), row 181 right.
  for (int frame = 0; frame < 319; ++frame) {
    m.Cycles((320 + 318) * cost::kPixelMove);
    for (u16 x = 0; x <= 318; ++x) screen.Put(At(x, 20), screen.Get(At(Wrap16(x + 1), 20)));
    screen.Put(At(319, 20), screen.Get(At(0, 21)));
    for (u16 x = 319; x >= 2; --x) screen.Put(At(x, 181), screen.Get(At(Wrap16(x - 1), 181)));
    vga.WaitVRetrace();
  }
  vga.WaitFrames(200);
}

}  // namespace dawnsight
