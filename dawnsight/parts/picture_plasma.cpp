// PicturePlasma: the quad's last picture fades to white, then a black screen fades in with a square
// window where a four-sine plasma is added to a picture (image 18), so the picture shows through flowing
// bands of an orange and a cyan ramp; after 215 plasma frames everything fades to white. The plasma
// frames run as fast as the drawing allows. Linear mode.
//
// Leaves: a white screen drawn in colour 255, every DAC entry white, PlasmaPhase advanced by 215 frames,
// image 18 in WorkA.
#include <algorithm>
#include <array>
#include <cmath>

#include "dawnsight/demo.h"
#include "dawnsight/gfx/cost.h"
#include "dawnsight/parts/parts.h"
#include "dawnsight/parts/real48.h"
#include "dawnsight/wrap.h"

namespace dawnsight {

namespace {

constexpr u16 kWindowOffset = 9690;  // picture offset to screen offset: 30 rows down, 90 columns right

// Colours 2..255 of the plasma: a dark red run that the window never shows, an orange ramp up and down,
// a cyan ramp up and down. Colour 1 is left as it is.
void SetPlasmaPalette(Palette& palette) {
  for (u8 i = 2; i <= 32; ++i) palette.SetDacColor(i, i, 0, 0);
  for (u8 i = 1; i <= 32; ++i) {
    palette.SetDacColor(Wrap8(32 + i), Wrap8(2 * (i - 1)), Wrap8(i - 1), 20);
  }
  for (u8 i = 1; i <= 64; ++i) {
    palette.SetDacColor(Wrap8(64 + i), Wrap8(64 - i), Wrap8((64 - i) >> 1), 20);
  }
  for (u8 i = 1; i <= 64; ++i) {
    const u8 g = static_cast<u8>(std::trunc(RoundToReal48(i / 1.5)));
    palette.SetDacColor(Wrap8(128 + i), 20, g, Wrap8(i - 1));
  }
  for (u16 i = 1; i <= 64; ++i) {
    palette.SetDacColor(Wrap8(191 + i), 20, Wrap8(2 * (64 - i) / 3), Wrap8(64 - i));
  }
}

}  // namespace

// One frame of the window: Sine(a) + Sine(b) + Sine(c) + Sine(d) + 4 * picture byte of WorkA, in 8 bits,
// with sums of 32 or less drawn as 0; the argument layout of PlasmaUnchained plus one unused word.
void PlasmaOverPicture(Demo& demo, u16 x, u16 y, u16 width, u8 rows, u16 colStep0, u16 colStep1, u16 rowStep0,
                       u16 rowStep1, u16 frameStep2, u16 frameStep3, u16 frameStep0, u16 frameStep1, u16, u16) {
  pc::Machine& m = demo.machine;
  std::array<u8, 4>& phase = demo.kernels.PlasmaPhase;
  const u8* work_a = m.Ram(kWorkA);
  Buffer screen = demo.gfx.vga.Seg(kVideoMem);

  u16 offset = Wrap16(y * 320 + x);
  u8 a = phase[0];
  u8 b = phase[1];
  u8 rows_left = rows;
  m.Cycles(cost::kCallOverhead);
  do {
    u8 c = phase[2];
    u8 d = phase[3];
    const u16 row_start = offset;
    m.Cycles(cost::kRowSetup);
    // The row goes out as spans, each pixel charged its loop step before its store.
    u8 row[320];
    for (u16 done = 0; done < width;) {
      const u16 n = std::min<u16>(Wrap16(width - done), sizeof row);
      const u16 at = Wrap16(offset + kWindowOffset);
      for (u16 i = 0; i < n; ++i) {
        u8 v = Wrap8(Sine(m, a) + Sine(m, b) + Sine(m, c) + Sine(m, d) + (work_a[offset] << 2));
        if (v <= 32) v = 0;
        row[i] = v;
        offset = Wrap16(offset + 1);
        c = Wrap8(c + colStep0);
        d = Wrap8(d + colStep1);
      }
      screen.WriteSpan(at, pc::SpanShape{1, n, 1}, row, {m.CyclesTime(cost::kPlasmaPicPerPixel), m.RamBytesTime(1), 2});
      done = Wrap16(done + n);
    }
    offset = Wrap16(row_start + 320);
    a = Wrap8(a + rowStep0);
    b = Wrap8(b + rowStep1);
  } while (--rows_left != 0);
  phase[2] = Wrap8(phase[2] + frameStep2);
  phase[3] = Wrap8(phase[3] + frameStep3);
  phase[0] = Wrap8(phase[0] + frameStep0);
  phase[1] = Wrap8(phase[1] + frameStep1);
}

void PicturePlasma(Demo& demo) {
  VgaLayer& vga = demo.gfx.vga;
  Palette& palette = demo.gfx.palette;
  auto frame = [&] { PlasmaOverPicture(demo, 0, 0, 141, 140, 1, 1, 1, 1, 0, 2, 4, 1, 0, kVideoMem); };

  vga.CopySineTable();
  demo.gfx.pcx.LoadArchiveImage(1, 18, 0, 0, kWorkA, 0, 1);
  palette.SavePalette();
  for (int level = 0; level <= 63; ++level) {
    palette.FadeWhiteStep(Wrap8(level), 1);
    vga.WaitFrames(1);
  }
  for (u16 page = 0; page < 4; ++page) vga.ClearPage(page, 1);
  SetPlasmaPalette(palette);
  palette.SetDacColor(0, 0, 0, 0);
  palette.SavePalette();
  palette.SetDacColor(0, 63, 63, 63);
  for (u16 page = 0; page < 4; ++page) vga.ClearPage(page, 0);

  demo.machine.Trace("PicturePlasma: plasma");
  for (int level = 63; level >= 0; --level) {
    palette.FadeWhiteStep(Wrap8(level), 1);
    frame();
  }
  for (int i = 0; i <= 150; ++i) frame();

  demo.machine.Trace("PicturePlasma: white");
  for (u8 i = 0; i <= 16; ++i) palette.SetDacColor(i, Wrap8(4 * i), Wrap8(4 * i), Wrap8(4 * i));
  palette.SavePalette();
  for (int level = 0; level <= 63; ++level) {
    palette.FadeWhiteStep(Wrap8(level), 1);
    palette.SetDacColor(255, Wrap8(level), Wrap8(level), Wrap8(level));
    vga.WaitFrames(1);
  }
  for (u16 page = 0; page < 4; ++page) vga.ClearPage(page, 255);
}

}  // namespace dawnsight
