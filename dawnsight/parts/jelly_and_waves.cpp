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
#include "dawnsight/wrap.h"
#include "platform/vga/ports.h"

namespace dawnsight {

namespace {

using pc::vga::kSeqIndex;

// A real result kept as a 6-byte real, then the nearest integer (halves away from zero), as the run-time
// library's Round.
s16 RoundInt(double v) { return static_cast<s16>(std::round(RoundToReal48(v))); }

// Rows 0..169 of a jelly frame, drawn from one set of four steps.
struct JellyRow {
  Buffer& src;
  Buffer& screen;
  pc::Machine& machine;
  u16 W2, w, stepL, stepR;

  // One screen row from rowStart on: the left half's pixels, then the right half's, one after another;
  // handed to the screen as one span.
  void Draw(u16 rowStart, u16 srcRow) {
    const u16 s = Off(srcRow * 320u);
    u8 row[1024];
    u16 pixels = 0;
    auto put = [&](u16 column) {
      if (pixels < sizeof row) row[pixels++] = src.Get(Off(s + column));
    };
    u16 acc = 0;
    u16 column = 0;
    do {
      acc = Wrap16(acc + stepL);
      column = Wrap16(acc >> 8);
      put(column);
    } while (column < W2);
    acc = 0;
    do {
      acc = Wrap16(acc + stepR);
      column = Wrap16(W2 + (acc >> 8));
      put(column);
    } while (column < w);
    machine.Cycles(cost::kRowSetup + pixels * cost::kJellyPerPixel);
    if (src.ram()) machine.ChargeRamBytes(pixels);
    screen.WriteSpan(rowStart, pc::Row(pixels), row);
  }
};

// One step of the sprite's centre along one axis between low and high: dir 0 moves it towards high,
// 1 towards low. Both tests run, so a turn also steps back in the same frame.
void BounceStep(s16& centre, s16& dir, u16 step, s16 low, s16 high) {
  if (dir == 0) {
    if (centre >= high) {
      dir = 1;
    } else {
      centre = Signed16(centre + step);
    }
  }
  if (dir == 1) {
    if (centre <= low) {
      dir = 0;
    } else {
      centre = Signed16(centre - step);
    }
  }
}

}  // namespace

void JellyWarp(Demo& demo, u16 a, u16 b, u16 w, u16 h, u16 seg) {
  pc::Machine& m = demo.machine;
  Buffer src = demo.gfx.vga.Seg(seg);
  Buffer screen = demo.gfx.vga.Seg(kVideoMem);
  const u16 W2 = Wrap16(w >> 1);
  const u16 H2 = Wrap16(h >> 1);
  const u16 stepL = Wrap16(Wrap16(W2 << 8) / a);
  const u16 stepR = Wrap16(Wrap16(W2 << 8) / Wrap16(w - a));
  const u16 stepT = Wrap16(Wrap16(H2 << 8) / b);
  const u16 stepB = Wrap16(Wrap16(H2 << 8) / Wrap16(h - b));
  m.Cycles(cost::kCallOverhead + 4 * 24);  // four 16-bit DIVs

  JellyRow row{src, screen, m, W2, w, stepL, stepR};
  u16 rowStart = 80;
  u16 srcRow = 0;
  u16 vacc = 0;
  // Top half: source rows from 0 while below H2.
  do {
    row.Draw(rowStart, srcRow);
    rowStart = Off(rowStart + 320u);
    vacc = Wrap16(vacc + stepT);
    srcRow = Wrap16(vacc >> 8);
  } while (srcRow < H2);
  // Bottom half: on from the row the top half stopped at, while below h.
  vacc = 0;
  do {
    row.Draw(rowStart, srcRow);
    rowStart = Off(rowStart + 320u);
    vacc = Wrap16(vacc + stepB);
    srcRow = Wrap16(H2 + (vacc >> 8));
  } while (srcRow < h);
}

void WaveSpriteDraw(Demo& demo, u16 cx, u16 cy, u16 page, u16 srcX, u16 srcY, u16 w, u16 h, u16 srcSeg, u16 dstSeg) {
  pc::Machine& m = demo.machine;
  const u8* work_a = m.Ram(kWorkA);
  Buffer src = demo.gfx.vga.Seg(srcSeg);
  const u16 rowBytes = demo.gfx.vga.RowBytes;
  const u16 pageStart = Wrap16(page * kPageBytes);
  auto put = [&](u16 x, u16 y, u8 v) {
    m.Out16(kSeqIndex, Wrap16(pc::vga::kSeqMapMask | ((1u << (x & 3)) << 8)));
    m.Poke(dstSeg, Off(pageStart + y * rowBytes + (x >> 2)), v);
  };
  m.Cycles(cost::kCallOverhead);
  for (u16 u = w; u >= 2; u = Wrap16(u - 2)) {
    const u16 ky = Wrap16(Wrap16(work_a[kWaveYFactors + u] << 6) / h);
    const u16 top = Wrap16(cy - (Wrap16(ky * (h >> 1)) >> 6));
    m.Cycles(cost::kRowSetup + 24 + 13);
    for (u16 v = h; v >= 2; v = Wrap16(v - 2)) {
      const u16 kx = Wrap16(Wrap16(work_a[kWaveXFactors + v] << 6) / w);
      const u16 left = Wrap16(cx - (Wrap16(kx * (w >> 1)) >> 6));
      const u16 s = Off((srcY + v) * 320u + srcX + u);
      const u8 p0 = src.Get(s), p1 = src.Get(Off(s + 1u));
      const u8 q0 = src.Get(Off(s + 320u)), q1 = src.Get(Off(s + 321u));
      const u16 x = Wrap16((Wrap16(kx * u) >> 6) + left);
      const u16 y = Wrap16((Wrap16(ky * v) >> 6) + top);
      m.Cycles(cost::kWaveSpriteBlock);
      if (src.ram()) m.ChargeRamBytes(4);
      if (y < 1 || y > 180) continue;
      if (p0 != 0) {
        put(x, y, p0);
        put(x, Wrap16(y + 1), q0);
      }
      if (p1 != 0) {
        put(Wrap16(x + 1), y, p1);
        put(Wrap16(x + 1), Wrap16(y + 1), q1);
      }
    }
  }
}

void WaveSpriteFrame(Demo& demo, WaveSpriteState& sprite, u16 set, u16 ampX, u16 ampY, u16 stepX, u16 stepY,
                     u16 turns) {
  pc::Machine& m = demo.machine;
  VgaLayer& vga = demo.gfx.vga;
  WaveSpriteState& s = sprite;
  u8* work_a = m.Ram(kWorkA);
  u8* xt = work_a + kWaveTables + kWaveSetBytes * set;
  u8* yt = xt + kWaveYTable;

  // 1. The factors of this frame.
  for (u16 i = 1; i <= 150; ++i) {
    work_a[kWaveXFactors + i] = Wrap8(Wrap16(xt[i] * ampX) / 40);
    work_a[kWaveYFactors + i] = Wrap8(Wrap16(yt[i] * ampY) / 40);
  }
  m.Cycles(150 * cost::kWaveFactor);
  m.ChargeRamBytes(4 * 150);

  // 2. The tables of sets 0 and 2 turn by turns + 1 positions.
  if (set == 0 || set == 2) {
    for (u16 t = 0; t <= turns; ++t) {
      for (u8* table : {xt, yt}) {
        const u8 last = table[150];
        for (u16 j = 150; j >= 2; --j) table[j] = table[j - 1];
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
  const u16 page = Wrap16(s.DrawPage);
  vga.ClearPage(page, 0);
  WaveSpriteDraw(demo, Wrap16(s.CentreX), Wrap16(s.CentreY), page, 75, 70, 120, 120, kWorkA, kVideoMem);
  vga.MirrorRows(151, 40, 3, page);

  // 5. Show it.
  vga.ShowPage(page);
  vga.WaitVRetrace();
  const s16 shown = s.ShownPage;
  s.ShownPage = s.DrawPage;
  s.DrawPage = shown;
}

void BuildWaveTables(Demo& demo) {
  pc::Machine& m = demo.machine;
  u8* work_a = m.Ram(kWorkA);
  struct Set {
    u16 set;
    double degrees;  // per entry
    s16 base;
  };
  for (const Set& t : {Set{0, 2.4, 101}, Set{2, 1.2, 105}}) {
    u8* xt = work_a + kWaveTables + kWaveSetBytes * t.set;
    for (u16 i = 0; i <= 150; ++i) {
      const double n = i + 1;
      const u8 v = Wrap8(RoundInt(std::sin(n * t.degrees / 180 * 3.14) * 20) + t.base);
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
  for (u16 i = 1; i <= 255; ++i) {
    const u8 v = Wrap8(i / 4);
    palette.SetDacColor(Wrap8(i), v, v, v);
  }

  // 2. A pause on white: colour 0 ramps down and up again while no pixel shows it.
  for (s16 i = 63; i >= 0; --i) {
    palette.SetDacColor(0, Wrap8(i), Wrap8(i), Wrap8(i));
    vga.WaitFrames(2);
  }
  palette.SavePalette();
  for (u16 i = 0; i <= 63; ++i) {
    palette.SetDacColor(0, Wrap8(i), Wrap8(i), Wrap8(i));
    vga.WaitFrames(2);
  }

  // 3. The picture sharpens out of the mosaic while the white fades.
  m.Trace("JellyAndWaves: mosaic");
  for (u16 i = 63; i >= 1; --i) {
    palette.FadeWhiteStep(Wrap8(i), 1);
    blits.MosaicToScreen(0, 0, 65, 0, 319, 199, Wrap16(i / 2 + 1), kWorkB);
    m.Cycles(160 * cost::kRepMovswPerWord);
    screen.Fill(0, 320, 0);
    vga.WaitVRetrace();
  }

  // 4.
  palette.FadeWhiteStep(0, 1);
  vga.WaitFrames(180);

  // 5. Black, and the caption strip moved 75 pixels right as one linear block.
  for (u16 p = 0; p <= 3; ++p) vga.ClearPage(p, 1);
  {
    Buffer work_b = vga.Seg(kWorkB);
    const u16 from = 180 * 320;
    const u16 to = 180 * 320 + 75;
    m.Cycles(19 * 320 * cost::kRepMovsbPerByte);
    m.ChargeRamBytes(19 * 320);
    for (u16 k = 0; k < 19 * 320; ++k) screen.Put(Off(to + k), work_b.Get(Off(from + k)));
  }
  vga.WaitFrames(10);

  m.Trace("JellyAndWaves: jelly");
  // 6. Jelly: the centre circles (75, 85), 4 degrees a frame from 240 degrees, as fast as the machine draws.
  const s16 last = fast ? 320 : 160;
  for (s16 i = 60; i <= last; ++i) {
    m.Cycles(2 * cost::kReal48Sine);
    const s16 a = Signed16(75 + RoundInt(std::sin(4.0 * i / 180 * 3.141) * 20));
    const s16 b = Signed16(85 + RoundInt(std::cos(4.0 * i / 180 * 3.14) * 20));
    JellyWarp(demo, Wrap16(a), Wrap16(b), 150, 170, kWorkB);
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
    for (u16 i = 0; i <= 16; ++i) {
      const u8 v = Wrap8(4 * i);
      palette.SetDacColor(Wrap8(i), v, v, v);
    }
  };
  greys();

  // 9. Ripple and bounce: the amplitude grows, holds, and falls.
  auto frame = [&](u16 set, u16 ampX, u16 ampY, u16 stepX, u16 stepY) {
    WaveSpriteFrame(demo, sprite, set, ampX, ampY, stepX, stepY, 7);
    if (fast) vga.WaitFrames(2);
  };
  for (u16 a = 1; a <= 40; ++a) frame(0, a, a, 3, 2);
  for (u16 k = 0; k < 50; ++k) frame(0, 40, 40, 3, 2);
  for (u16 a = 40; a >= 1; --a) frame(0, a, a, 3, 2);

  // 10.
  greys();
  sprite.CentreX = 150;
  m.Trace("JellyAndWaves: rise");

  // 11. Rise into view and sink back.
  for (s16 k = 70; k >= 5; --k) {
    sprite.CentreY = Signed16(4 * k);
    frame(2, 80, 80, 0, 0);
  }
  for (s16 k = 5; k <= 70; ++k) {
    sprite.CentreY = Signed16(4 * k);
    frame(2, 80, 80, 0, 0);
  }

  // 12.
  vga.SetGraphMode(0);
}

}  // namespace dawnsight
