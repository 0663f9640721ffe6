// JellyAndWaves: starts on the white screen PicturePlasma leaves (mode 13h). A grey picture (image 19 in
// WorkB) sharpens out of a mosaic as the white fades, gets its caption strip and wobbles like jelly; then,
// in the unchained mode, a rippling sprite cut from image 8 (in WorkA, under the wave tables) bounces
// with its reflection, rises into view and sinks back. Ends in mode 13h on a black screen.
#include "dawnsight/parts/jelly_and_waves.h"

#include <cmath>

#include "dawnsight/demo.h"
#include "dawnsight/gfx/cost.h"
#include "dawnsight/parts/parts.h"
#include "dawnsight/parts/real48.h"
#include "platform/vga/ports.h"

namespace dawnsight {

namespace {

using pc::vga::kSeqIndex;

// A real result kept as a 6-byte real, then the nearest integer (halves away from zero), as the run-time
// library's Round.
int16_t RoundInt(double v) { return static_cast<int16_t>(std::round(RoundToReal48(v))); }

// Rows 0..169 of a jelly frame, drawn from one set of four steps.
struct JellyRow {
  Buffer& src;
  Buffer& screen;
  pc::Machine& machine;
  uint16_t W2, w, stepL, stepR;

  // One screen row from rowStart on: the left half's pixels, then the right half's, one after another;
  // handed to the screen as one span.
  void Draw(uint16_t rowStart, uint16_t srcRow) {
    const uint16_t s = Off(srcRow * 320u);
    uint8_t row[1024];
    uint16_t pixels = 0;
    auto put = [&](uint16_t column) {
      if (pixels < sizeof row) row[pixels++] = src.Get(Off(s + column));
    };
    uint16_t acc = 0;
    uint16_t column = 0;
    do {
      acc = static_cast<uint16_t>(acc + stepL);
      column = static_cast<uint16_t>(acc >> 8);
      put(column);
    } while (column < W2);
    acc = 0;
    do {
      acc = static_cast<uint16_t>(acc + stepR);
      column = static_cast<uint16_t>(W2 + (acc >> 8));
      put(column);
    } while (column < w);
    machine.Cycles(cost::kRowSetup + pixels * cost::kJellyPerPixel);
    if (src.ram()) machine.ChargeRamBytes(pixels);
    screen.WriteSpan(rowStart, pc::Row(pixels), row);
  }
};

// One step of the sprite's centre along one axis between low and high: dir 0 moves it towards high,
// 1 towards low. Both tests run, so a turn also steps back in the same frame.
void BounceStep(int16_t& centre, int16_t& dir, uint16_t step, int16_t low, int16_t high) {
  if (dir == 0) {
    if (centre >= high) {
      dir = 1;
    } else {
      centre = static_cast<int16_t>(centre + step);
    }
  }
  if (dir == 1) {
    if (centre <= low) {
      dir = 0;
    } else {
      centre = static_cast<int16_t>(centre - step);
    }
  }
}

}  // namespace

void JellyWarp(Demo& demo, uint16_t a, uint16_t b, uint16_t w, uint16_t h, uint16_t seg) {
  pc::Machine& m = demo.machine;
  Buffer src = demo.gfx.vga.Seg(seg);
  Buffer screen = demo.gfx.vga.Seg(kVideoMem);
  const uint16_t W2 = static_cast<uint16_t>(w >> 1);
  const uint16_t H2 = static_cast<uint16_t>(h >> 1);
  const uint16_t stepL = static_cast<uint16_t>(static_cast<uint16_t>(W2 << 8) / a);
  const uint16_t stepR = static_cast<uint16_t>(static_cast<uint16_t>(W2 << 8) / static_cast<uint16_t>(w - a));
  const uint16_t stepT = static_cast<uint16_t>(static_cast<uint16_t>(H2 << 8) / b);
  const uint16_t stepB = static_cast<uint16_t>(static_cast<uint16_t>(H2 << 8) / static_cast<uint16_t>(h - b));
  m.Cycles(cost::kCallOverhead + 4 * 24);  // four 16-bit DIVs

  JellyRow row{src, screen, m, W2, w, stepL, stepR};
  uint16_t rowStart = 80;
  uint16_t srcRow = 0;
  uint16_t vacc = 0;
  // Top half: source rows from 0 while below H2.
  do {
    row.Draw(rowStart, srcRow);
    rowStart = Off(rowStart + 320u);
    vacc = static_cast<uint16_t>(vacc + stepT);
    srcRow = static_cast<uint16_t>(vacc >> 8);
  } while (srcRow < H2);
  // Bottom half: on from the row the top half stopped at, while below h.
  vacc = 0;
  do {
    row.Draw(rowStart, srcRow);
    rowStart = Off(rowStart + 320u);
    vacc = static_cast<uint16_t>(vacc + stepB);
    srcRow = static_cast<uint16_t>(H2 + (vacc >> 8));
  } while (srcRow < h);
}

void WaveSpriteDraw(Demo& demo, uint16_t cx, uint16_t cy, uint16_t page, uint16_t srcX, uint16_t srcY, uint16_t w,
                    uint16_t h, uint16_t srcSeg, uint16_t dstSeg) {
  pc::Machine& m = demo.machine;
  const uint8_t* work_a = m.Ram(kWorkA);
  Buffer src = demo.gfx.vga.Seg(srcSeg);
  const uint16_t rowBytes = demo.gfx.vga.RowBytes;
  const uint16_t pageStart = static_cast<uint16_t>(page * kPageBytes);
  auto put = [&](uint16_t x, uint16_t y, uint8_t v) {
    m.Out16(kSeqIndex, static_cast<uint16_t>(pc::vga::kSeqMapMask | ((1u << (x & 3)) << 8)));
    m.Poke(dstSeg, Off(pageStart + y * rowBytes + (x >> 2)), v);
  };
  m.Cycles(cost::kCallOverhead);
  for (uint16_t u = w; u >= 2; u = static_cast<uint16_t>(u - 2)) {
    const uint16_t ky = static_cast<uint16_t>(static_cast<uint16_t>(work_a[kWaveYFactors + u] << 6) / h);
    const uint16_t top = static_cast<uint16_t>(cy - (static_cast<uint16_t>(ky * (h >> 1)) >> 6));
    m.Cycles(cost::kRowSetup + 24 + 13);
    for (uint16_t v = h; v >= 2; v = static_cast<uint16_t>(v - 2)) {
      const uint16_t kx = static_cast<uint16_t>(static_cast<uint16_t>(work_a[kWaveXFactors + v] << 6) / w);
      const uint16_t left = static_cast<uint16_t>(cx - (static_cast<uint16_t>(kx * (w >> 1)) >> 6));
      const uint16_t s = Off((srcY + v) * 320u + srcX + u);
      const uint8_t p0 = src.Get(s), p1 = src.Get(Off(s + 1u));
      const uint8_t q0 = src.Get(Off(s + 320u)), q1 = src.Get(Off(s + 321u));
      const uint16_t x = static_cast<uint16_t>((static_cast<uint16_t>(kx * u) >> 6) + left);
      const uint16_t y = static_cast<uint16_t>((static_cast<uint16_t>(ky * v) >> 6) + top);
      m.Cycles(cost::kWaveSpriteBlock);
      if (src.ram()) m.ChargeRamBytes(4);
      if (y < 1 || y > 180) continue;
      if (p0 != 0) {
        put(x, y, p0);
        put(x, static_cast<uint16_t>(y + 1), q0);
      }
      if (p1 != 0) {
        put(static_cast<uint16_t>(x + 1), y, p1);
        put(static_cast<uint16_t>(x + 1), static_cast<uint16_t>(y + 1), q1);
      }
    }
  }
}

void WaveSpriteFrame(Demo& demo, WaveSpriteState& sprite, uint16_t set, uint16_t ampX, uint16_t ampY, uint16_t stepX, uint16_t stepY,
                     uint16_t turns) {
  pc::Machine& m = demo.machine;
  VgaLayer& vga = demo.gfx.vga;
  WaveSpriteState& s = sprite;
  uint8_t* work_a = m.Ram(kWorkA);
  uint8_t* xt = work_a + kWaveTables + kWaveSetBytes * set;
  uint8_t* yt = xt + kWaveYTable;

  // 1. The factors of this frame.
  for (uint16_t i = 1; i <= 150; ++i) {
    work_a[kWaveXFactors + i] = static_cast<uint8_t>(static_cast<uint16_t>(xt[i] * ampX) / 40);
    work_a[kWaveYFactors + i] = static_cast<uint8_t>(static_cast<uint16_t>(yt[i] * ampY) / 40);
  }
  m.Cycles(150 * cost::kWaveFactor);
  m.ChargeRamBytes(4 * 150);

  // 2. The tables of sets 0 and 2 turn by turns + 1 positions.
  if (set == 0 || set == 2) {
    for (uint16_t t = 0; t <= turns; ++t) {
      for (uint8_t* table : {xt, yt}) {
        const uint8_t last = table[150];
        for (uint16_t j = 150; j >= 2; --j) table[j] = table[j - 1];
        table[1] = last;
      }
      m.Cycles(2 * 150 * cost::kTableRotateEntry);
      m.ChargeRamBytes(4 * 150);
    }
  }

  // 3. The bounce, across and down.
  BounceStep(s.CentreX, s.DirX, stepX, 70, 250);
  BounceStep(s.CentreY, s.DirY, stepY, 70, 120);

  // 4. The sprite and its squashed reflection into the hidden page.
  const uint16_t page = static_cast<uint16_t>(s.DrawPage);
  vga.ClearPage(page, 0);
  WaveSpriteDraw(demo, static_cast<uint16_t>(s.CentreX), static_cast<uint16_t>(s.CentreY), page, 75, 70, 120, 120,
                 kWorkA, kVideoMem);
  vga.MirrorRows(151, 40, 3, page);

  // 5. Show it.
  vga.ShowPage(page);
  vga.WaitVRetrace();
  const int16_t shown = s.ShownPage;
  s.ShownPage = s.DrawPage;
  s.DrawPage = shown;
}

void BuildWaveTables(Demo& demo) {
  pc::Machine& m = demo.machine;
  uint8_t* work_a = m.Ram(kWorkA);
  struct Set {
    uint16_t set;
    double degrees;  // per entry
    int16_t base;
  };
  for (const Set& t : {Set{0, 2.4, 101}, Set{2, 1.2, 105}}) {
    uint8_t* xt = work_a + kWaveTables + kWaveSetBytes * t.set;
    for (uint16_t i = 0; i <= 150; ++i) {
      const double n = i + 1;
      const uint8_t v = static_cast<uint8_t>(RoundInt(std::sin(n * t.degrees / 180 * 3.14) * 20) + t.base);
      xt[i] = v;
      xt[kWaveYTable + i] = v;
      m.Cycles(cost::kReal48Sine);
    }
  }
}

void JellyAndWaves(Demo& demo) {
  pc::Machine& m = demo.machine;
  VgaLayer& vga = demo.gfx.vga;
  Palette& palette = demo.gfx.palette;
  Blits& blits = demo.gfx.blits;
  Buffer screen = vga.Seg(kVideoMem);
  const bool fast = demo.CpuType == 4;

  // 1. The jelly picture, in greys.
  m.Trace("JellyAndWaves: white");
  demo.gfx.pcx.LoadArchiveImage(1, 19, 0, 0, kWorkB, 0, 1);
  for (uint16_t i = 1; i <= 255; ++i) {
    const uint8_t v = static_cast<uint8_t>(i / 4);
    palette.SetDacColor(static_cast<uint8_t>(i), v, v, v);
  }

  // 2. A pause on white: colour 0 ramps down and up again while no pixel shows it.
  for (int16_t i = 63; i >= 0; --i) {
    palette.SetDacColor(0, static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i));
    vga.WaitFrames(2);
  }
  palette.SavePalette();
  for (uint16_t i = 0; i <= 63; ++i) {
    palette.SetDacColor(0, static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i));
    vga.WaitFrames(2);
  }

  // 3. The picture sharpens out of the mosaic while the white fades.
  m.Trace("JellyAndWaves: mosaic");
  for (uint16_t i = 63; i >= 1; --i) {
    palette.FadeWhiteStep(static_cast<uint8_t>(i), 1);
    blits.MosaicToScreen(0, 0, 65, 0, 319, 199, static_cast<uint16_t>(i / 2 + 1), kWorkB);
    m.Cycles(160 * cost::kRepMovswPerWord);
    screen.Fill(0, 320, 0);
    vga.WaitVRetrace();
  }

  // 4.
  palette.FadeWhiteStep(0, 1);
  vga.WaitFrames(180);

  // 5. Black, and the caption strip moved 75 pixels right as one linear block.
  for (uint16_t p = 0; p <= 3; ++p) vga.ClearPage(p, 1);
  {
    Buffer work_b = vga.Seg(kWorkB);
    const uint16_t from = 180 * 320;
    const uint16_t to = 180 * 320 + 75;
    m.Cycles(19 * 320 * cost::kRepMovsbPerByte);
    m.ChargeRamBytes(19 * 320);
    for (uint16_t k = 0; k < 19 * 320; ++k) screen.Put(Off(to + k), work_b.Get(Off(from + k)));
  }
  vga.WaitFrames(10);

  m.Trace("JellyAndWaves: jelly");
  // 6. Jelly: the centre circles (75, 85), 4 degrees a frame from 240 degrees, as fast as the machine draws.
  const int16_t last = fast ? 320 : 160;
  for (int16_t i = 60; i <= last; ++i) {
    m.Cycles(2 * cost::kReal48Sine);
    const int16_t a = static_cast<int16_t>(75 + RoundInt(std::sin(4.0 * i / 180 * 3.141) * 20));
    const int16_t b = static_cast<int16_t>(85 + RoundInt(std::cos(4.0 * i / 180 * 3.14) * 20));
    JellyWarp(demo, static_cast<uint16_t>(a), static_cast<uint16_t>(b), 150, 170, kWorkB);
  }

  // 7. The unchained mode and the sprite picture.
  m.Trace("JellyAndWaves: sprite");
  vga.SetGraphMode(1);
  vga.CopySineTable();
  vga.ScreenOn();
  vga.ClearPage(0, 0);
  vga.ClearPage(1, 0);
  vga.SetPixelHeight(2);
  vga.SetVirtualWidth(320);
  demo.gfx.pcx.LoadArchiveImage(1, 8, 0, 0, kWorkA, 0, 0);

  // 8.
  WaveSpriteState sprite;
  BuildWaveTables(demo);
  auto greys = [&] {
    for (uint16_t i = 0; i <= 16; ++i) {
      const uint8_t v = static_cast<uint8_t>(4 * i);
      palette.SetDacColor(static_cast<uint8_t>(i), v, v, v);
    }
  };
  greys();

  // 9. Ripple and bounce: the amplitude grows, holds, and falls.
  auto frame = [&](uint16_t set, uint16_t ampX, uint16_t ampY, uint16_t stepX, uint16_t stepY) {
    WaveSpriteFrame(demo, sprite, set, ampX, ampY, stepX, stepY, 7);
    if (fast) vga.WaitFrames(2);
  };
  for (uint16_t a = 1; a <= 40; ++a) frame(0, a, a, 3, 2);
  for (uint16_t k = 0; k < 50; ++k) frame(0, 40, 40, 3, 2);
  for (uint16_t a = 40; a >= 1; --a) frame(0, a, a, 3, 2);

  // 10.
  greys();
  sprite.CentreX = 150;
  m.Trace("JellyAndWaves: rise");

  // 11. Rise into view and sink back.
  for (int16_t k = 70; k >= 5; --k) {
    sprite.CentreY = static_cast<int16_t>(4 * k);
    frame(2, 80, 80, 0, 0);
  }
  for (int16_t k = 5; k <= 70; ++k) {
    sprite.CentreY = static_cast<int16_t>(4 * k);
    frame(2, 80, 80, 0, 0);
  }

  // 12.
  vga.SetGraphMode(0);
}

}  // namespace dawnsight
