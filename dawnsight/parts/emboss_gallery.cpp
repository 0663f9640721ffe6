// EmbossGallery: mode 13h, after JellyAndWaves. A picture (image 16 in WorkB) fades in under a sine warp,
// image 9 and image 10 grow in block by block (through WorkB) with colour 7 turning blue between them,
// then a gallery of blue reliefs: each picture of images 11..15 prepared in WorkB (upper half) and WorkA
// (lower half) shows as a relief and flattens into plain colour 7, with a zoom into the screen before the
// last, full-screen one. Ends with rows 0..197 in colour 7 = (0, 7, 49) for the next part.
#include "dawnsight/parts/emboss_gallery.h"

#include "dawnsight/demo.h"
#include "dawnsight/gfx/cost.h"
#include "dawnsight/parts/parts.h"
#include "dawnsight/wrap.h"

namespace dawnsight {

namespace {

// A relief or a flat area: one AverageToScreen of a prepared picture at screen (x, y), width pixels wide.
void Relief(Demo& demo, u16 srcX, u16 srcY, u16 x, u16 y, u16 width, u16 rows, u16 seg) {
  demo.gfx.blits.AverageToScreen(srcX, srcY, Wrap16(srcX + 1), Wrap16(srcY + 101), Off(y * 320u + x), Wrap16(width / 2),
                                 rows, seg);
}

void Flatten(Demo& demo, u16 srcX, u16 srcY, u16 x, u16 y, u16 width, u16 rows, u16 seg) {
  demo.gfx.blits.AverageToScreen(srcX, srcY, srcX, Wrap16(srcY + 100), Off(y * 320u + x), Wrap16(width / 2), rows, seg);
}

// Image n: its upper half prepared for relief in WorkB, its lower half in WorkA.
void PrepareHalves(Demo& demo, u16 n) {
  demo.gfx.pcx.LoadArchiveImage(1, n, 0, 0, kWorkB, 0, 1);
  CopyRect(demo, 0, 100, 0, 0, 320, 100, kWorkB, kWorkA);
  InvertRectBelow(demo, 0, 0, 0, 100, 320, 100, kWorkB);
  InvertRectBelow(demo, 0, 0, 0, 100, 320, 100, kWorkA);
  demo.gfx.blits.QuarterAddSegment(kWorkB, 0);
  demo.gfx.blits.QuarterAddSegment(kWorkA, 0);
}

void AllColours(Palette& palette, u8 r, u8 g, u8 b) {
  for (u16 c = 0; c <= 255; ++c) palette.SetDacColor(Wrap8(c), r, g, b);
}

}  // namespace

void BlockGrowReveal(Demo& demo) {
  pc::Machine& m = demo.machine;
  Buffer work_b = demo.gfx.vga.Seg(kWorkB);
  Buffer screen = demo.gfx.vga.Seg(kVideoMem);
  auto copy = [&](u16 corner, u16 col, u16 row) {
    const u16 o = Off(corner + row * 320u + col);
    screen.Put(o, work_b.Get(o));
  };
  for (u16 k = 0; k <= 10; ++k) {
    for (u16 by = 0; by < 20; ++by) {
      for (u16 bx = 0; bx < 32; ++bx) {
        const u16 corner = Wrap16(by * 3200 + bx * 10);
        u16 pixels = 0;
        if (k == 0) {
          copy(corner, 0, 0);
          pixels = 1;
        } else if (k == 1) {
          copy(corner, 1, 0);
          copy(corner, 0, 1);
          copy(corner, 1, 1);
          pixels = 3;
        } else {
          for (u16 r = 0; r <= k; ++r) copy(corner, k, r);
          for (u16 c = 0; c <= k; ++c) copy(corner, c, k);
          pixels = Wrap16(2 * (k + 1));
        }
        m.Cycles(cost::kRowSetup + pixels * 2 * cost::kRepMovsbPerByte);
        m.ChargeRamBytes(pixels);
      }
    }
    demo.gfx.vga.WaitFrames(5);
  }
}

void CopyRect(Demo& demo, u16 srcX, u16 srcY, u16 dstX, u16 dstY, u16 width, u16 height, u16 srcSeg, u16 dstSeg) {
  pc::Machine& m = demo.machine;
  Buffer src = demo.gfx.vga.Seg(srcSeg);
  Buffer dst = demo.gfx.vga.Seg(dstSeg);
  m.Cycles(cost::kCallOverhead);
  for (u16 r = 0; r < height; ++r) {
    const u16 s = Off((srcY + r) * 320u + srcX);
    const u16 d = Off((dstY + r) * 320u + dstX);
    m.Cycles(cost::kRowSetup + width * cost::kRepMovsbPerByte);
    m.ChargeRamBytes((src.ram() ? width : 0) + (dst.ram() ? width : 0));
    for (u16 i = 0; i < width; ++i) dst.Put(Off(d + i), src.Get(Off(s + i)));
  }
}

void InvertRectBelow(Demo& demo, u16 srcX, u16 srcY, u16 dstX, u16 dstY, u16 width, u16 height, u16 seg) {
  pc::Machine& m = demo.machine;
  demo.gfx.blits.QuarterAddSegment(seg, 0);
  Buffer b = demo.gfx.vga.Seg(seg);
  for (u16 r = 0; r < height; ++r) {
    const u16 s = Off((srcY + r) * 320u + srcX);
    const u16 d = Off((dstY + r) * 320u + dstX);
    m.Cycles(cost::kRowSetup + width * cost::kSegmentOpPerByte);
    if (b.ram()) m.ChargeRamBytes(2 * width);
    for (u16 i = 0; i < width; ++i) b.Put(Off(d + i), Wrap8(63 - b.Get(Off(s + i))));
  }
}

void EmbossGallery(Demo& demo) {
  pc::Machine& m = demo.machine;
  VgaLayer& vga = demo.gfx.vga;
  Palette& palette = demo.gfx.palette;
  Blits& blits = demo.gfx.blits;
  PcxLoader& pcx = demo.gfx.pcx;

  // 1. Image 16 to warp, with a band of colour 0 below it; image 9's palette in the DAC, all black.
  vga.ScreenOff();
  pcx.LoadArchiveImage(1, 16, 0, 0, kWorkB, 0, 0);
  {
    u8* work_b = m.Ram(kWorkB);
    for (u32 o = 0xFA00; o <= 0xFFFE; ++o) work_b[o] = 0;
    m.Cycles(1535 * cost::kRepMovsbPerByte);
    m.ChargeRamBytes(1535);
  }
  pcx.LoadArchiveImage(1, 9, 0, 0, kWorkA, 0, 0);
  for (u16 p = 0; p <= 3; ++p) vga.ClearPage(p, 0);
  vga.CopySineTable();
  palette.SavePalette();
  AllColours(palette, 0, 0, 0);
  vga.ScreenOn();

  m.Trace("EmbossGallery: warp");
  // 2. The warp fades in, then waves on; unpaced.
  auto warp = [&] {
    blits.SineWarpToScreen(demo.WarpPhase, 2, 2, demo.WarpPhase, 2, 2, kWorkB);
    demo.WarpPhase = Wrap8(demo.WarpPhase + 8);
  };
  for (u16 i = 0; i <= 63; ++i) {
    palette.FadeDownStep(Wrap8(63 - i), 1);
    palette.SetDacColor(255, Wrap8(i), Wrap8(i), Wrap8(i));
    warp();
  }
  for (u16 i = 0; i <= 60; ++i) warp();

  m.Trace("EmbossGallery: reveal");
  // 3. Image 9 grows in block by block.
  {
    u8* work_a = m.Ram(kWorkA);
    u8* work_b = m.Ram(kWorkB);
    for (u16 o = 0; o < kPictureBytes; ++o) work_b[o] = work_a[o];
    m.Cycles(kPictureBytes / 2 * cost::kRepMovswPerWord);
    m.ChargeRamBytes(2 * kPictureBytes);
  }
  palette.SetDacColor(7, 22, 22, 22);
  BlockGrowReveal(demo);
  vga.WaitFrames(120);

  // 4. Colour 7 turns from grey to blue.
  for (s16 r = 22; r >= 0; --r) {
    palette.SetDacColor(7, Wrap8(r), 22, 22);
    vga.WaitFrames(3);
  }
  for (s16 g = 22; g >= 7; --g) {
    palette.SetDacColor(7, 0, Wrap8(g), 22);
    vga.WaitFrames(3);
  }
  for (u16 b = 22; b <= 47; ++b) {
    palette.SetDacColor(7, 0, 7, Wrap8(b));
    vga.WaitFrames(3);
  }

  // 5. Image 10 grows in.
  vga.WaitFrames(120);
  pcx.LoadArchiveImage(1, 10, 0, 0, kWorkB, 0, 1);
  BlockGrowReveal(demo);

  m.Trace("EmbossGallery: reliefs");
  // 6. The relief palette: blues around colour 7.
  for (u16 i = 0; i <= 10; ++i) {
    palette.SetDacColor(Wrap8(2 + i), 0, Wrap8(i), Wrap8(4 * i + 23));
  }
  palette.SetDacColor(7, 0, 7, 49);
  palette.SetDacColor(2, 0, 3, 40);
  palette.SetDacColor(3, 0, 5, 47);
  palette.SetDacColor(4, 0, 6, 50);

  // 7. Image 11: its upper half as a relief, then flat.
  pcx.LoadArchiveImage(1, 11, 0, 0, kWorkB, 0, 1);
  InvertRectBelow(demo, 0, 0, 0, 100, 320, 100, kWorkB);
  blits.QuarterAddSegment(kWorkB, 0);
  Relief(demo, 40, 0, 50, 50, 228, 99, kWorkB);
  vga.WaitFrames(180);
  Flatten(demo, 40, 0, 50, 50, 228, 99, kWorkB);

  // 9. Image 12: both halves.
  PrepareHalves(demo, 12);
  Relief(demo, 70, 10, 80, 40, 150, 79, kWorkB);
  Relief(demo, 70, 10, 80, 100, 170, 79, kWorkA);
  vga.WaitFrames(180);
  Flatten(demo, 70, 10, 80, 40, 150, 79, kWorkB);
  Flatten(demo, 70, 10, 80, 100, 170, 79, kWorkA);

  // 10. Image 13: both halves; only the lower one flattens.
  PrepareHalves(demo, 13);
  Relief(demo, 70, 10, 80, 40, 150, 79, kWorkB);
  Relief(demo, 35, 10, 55, 105, 230, 79, kWorkA);
  vga.WaitFrames(180);
  Flatten(demo, 35, 10, 55, 105, 230, 79, kWorkA);

  // 11. Image 14: a new lower relief beside the upper one of image 13; then both flatten.
  PrepareHalves(demo, 14);
  Relief(demo, 35, 10, 45, 95, 230, 79, kWorkA);
  vga.WaitFrames(180);
  Flatten(demo, 70, 10, 80, 40, 150, 79, kWorkB);
  Flatten(demo, 35, 10, 45, 95, 230, 79, kWorkA);

  m.Trace("EmbossGallery: zoom");
  // 12. A zoom into the flat screen; unpaced.
  {
    Buffer screen = vga.Seg(kVideoMem);
    u8* work_b = m.Ram(kWorkB);
    m.Cycles(kPictureBytes / 2 * cost::kRepMovswPerWord);
    m.ChargeRamBytes(kPictureBytes);
    for (u16 o = 0; o < kPictureBytes; ++o) work_b[o] = screen.Get(o);
  }
  blits.ZoomInSequence(23, 20, 450, kWorkB);

  m.Trace("EmbossGallery: double relief");
  // 13. Image 15: a full-screen double relief, then flat blue for the next part.
  PrepareHalves(demo, 15);
  Relief(demo, 0, 0, 0, 0, 320, 100, kWorkB);
  Relief(demo, 0, 0, 0, 98, 320, 100, kWorkA);
  vga.WaitFrames(600);
  Flatten(demo, 0, 0, 0, 0, 320, 100, kWorkB);
  Flatten(demo, 0, 0, 0, 98, 320, 100, kWorkA);
  vga.WaitFrames(50);
}

}  // namespace dawnsight
