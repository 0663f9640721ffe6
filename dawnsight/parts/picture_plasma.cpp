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

namespace dawnsight {

namespace {

constexpr uint16_t kWindowOffset = 9690;  // picture offset to screen offset: 30 rows down, 90 columns right

// Colours 2..255 of the plasma: a dark red run that the window never shows, an orange ramp up and down,
// a cyan ramp up and down. Colour 1 is left as it is.
void SetPlasmaPalette(Palette& palette) {
  for (uint8_t i = 2; i <= 32; ++i) palette.SetDacColor(i, i, 0, 0);
  for (uint8_t i = 1; i <= 32; ++i) {
    palette.SetDacColor(static_cast<uint8_t>(32 + i), static_cast<uint8_t>(2 * (i - 1)), static_cast<uint8_t>(i - 1), 20);
  }
  for (uint8_t i = 1; i <= 64; ++i) {
    palette.SetDacColor(static_cast<uint8_t>(64 + i), static_cast<uint8_t>(64 - i), static_cast<uint8_t>((64 - i) >> 1), 20);
  }
  for (uint8_t i = 1; i <= 64; ++i) {
    const uint8_t g = static_cast<uint8_t>(std::trunc(RoundToReal48(i / 1.5)));
    palette.SetDacColor(static_cast<uint8_t>(128 + i), 20, g, static_cast<uint8_t>(i - 1));
  }
  for (uint16_t i = 1; i <= 64; ++i) {
    palette.SetDacColor(static_cast<uint8_t>(191 + i), 20, static_cast<uint8_t>(2 * (64 - i) / 3), static_cast<uint8_t>(64 - i));
  }
}

}  // namespace

// One frame of the window: Sine(a) + Sine(b) + Sine(c) + Sine(d) + 4 * picture byte of WorkA, in 8 bits,
// with sums of 32 or less drawn as 0; the argument layout of PlasmaUnchained plus one unused word.
void PlasmaOverPicture(Demo& demo, uint16_t x, uint16_t y, uint16_t width, uint8_t rows, uint16_t colStep0,
                       uint16_t colStep1, uint16_t rowStep0, uint16_t rowStep1, uint16_t frameStep2,
                       uint16_t frameStep3, uint16_t frameStep0, uint16_t frameStep1, uint16_t, uint16_t) {
  pc::Machine& m = demo.machine;
  std::array<uint8_t, 4>& phase = demo.kernels.PlasmaPhase;
  const uint8_t* work_a = m.Ram(kWorkA);
  Buffer screen = demo.gfx.vga.Seg(kVideoMem);

  uint16_t offset = static_cast<uint16_t>(y * 320 + x);
  uint8_t a = phase[0];
  uint8_t b = phase[1];
  uint8_t rows_left = rows;
  m.Cycles(cost::kCallOverhead);
  do {
    uint8_t c = phase[2];
    uint8_t d = phase[3];
    const uint16_t row_start = offset;
    m.Cycles(cost::kRowSetup);
    // The row goes out as spans, each pixel charged its loop step before its store.
    uint8_t row[320];
    for (uint16_t done = 0; done < width;) {
      const uint16_t n = std::min<uint16_t>(static_cast<uint16_t>(width - done), sizeof row);
      const uint16_t at = static_cast<uint16_t>(offset + kWindowOffset);
      for (uint16_t i = 0; i < n; ++i) {
        uint8_t v = static_cast<uint8_t>(Sine(m, a) + Sine(m, b) + Sine(m, c) + Sine(m, d) + (work_a[offset] << 2));
        if (v <= 32) v = 0;
        row[i] = v;
        offset = static_cast<uint16_t>(offset + 1);
        c = static_cast<uint8_t>(c + colStep0);
        d = static_cast<uint8_t>(d + colStep1);
      }
      screen.WriteSpan(at, pc::SpanShape{1, n, 1}, row, {m.CyclesTime(cost::kPlasmaPicPerPixel), m.RamBytesTime(1), 2});
      done = static_cast<uint16_t>(done + n);
    }
    offset = static_cast<uint16_t>(row_start + 320);
    a = static_cast<uint8_t>(a + rowStep0);
    b = static_cast<uint8_t>(b + rowStep1);
  } while (--rows_left != 0);
  phase[2] = static_cast<uint8_t>(phase[2] + frameStep2);
  phase[3] = static_cast<uint8_t>(phase[3] + frameStep3);
  phase[0] = static_cast<uint8_t>(phase[0] + frameStep0);
  phase[1] = static_cast<uint8_t>(phase[1] + frameStep1);
}

void PicturePlasma(Demo& demo) {
  VgaLayer& vga = demo.gfx.vga;
  Palette& palette = demo.gfx.palette;
  auto frame = [&] { PlasmaOverPicture(demo, 0, 0, 141, 140, 1, 1, 1, 1, 0, 2, 4, 1, 0, kVideoMem); };

  vga.CopySineTable();
  demo.gfx.pcx.LoadArchiveImage(1, 18, 0, 0, kWorkA, 0, 1);
  palette.SavePalette();
  for (int level = 0; level <= 63; ++level) {
    palette.FadeWhiteStep(static_cast<uint8_t>(level), 1);
    vga.WaitFrames(1);
  }
  for (uint16_t page = 0; page < 4; ++page) vga.ClearPage(page, 1);
  SetPlasmaPalette(palette);
  palette.SetDacColor(0, 0, 0, 0);
  palette.SavePalette();
  palette.SetDacColor(0, 63, 63, 63);
  for (uint16_t page = 0; page < 4; ++page) vga.ClearPage(page, 0);

  demo.machine.Trace("PicturePlasma: plasma");
  for (int level = 63; level >= 0; --level) {
    palette.FadeWhiteStep(static_cast<uint8_t>(level), 1);
    frame();
  }
  for (int i = 0; i <= 150; ++i) frame();

  demo.machine.Trace("PicturePlasma: white");
  for (uint8_t i = 0; i <= 16; ++i) palette.SetDacColor(i, static_cast<uint8_t>(4 * i), static_cast<uint8_t>(4 * i), static_cast<uint8_t>(4 * i));
  palette.SavePalette();
  for (int level = 0; level <= 63; ++level) {
    palette.FadeWhiteStep(static_cast<uint8_t>(level), 1);
    palette.SetDacColor(255, static_cast<uint8_t>(level), static_cast<uint8_t>(level), static_cast<uint8_t>(level));
    vga.WaitFrames(1);
  }
  for (uint16_t page = 0; page < 4; ++page) vga.ClearPage(page, 255);
}

}  // namespace dawnsight
