// EmbossGallery: mode 13h, after JellyAndWaves. A picture (image 16 in WorkB) fades in under a sine warp,
// image 9 and image 10 grow in block by block (through WorkB) with colour 7 turning blue between them,
// then a gallery of blue reliefs: each picture of images 11..15 prepared in WorkB (upper half) and WorkA
// (lower half) shows as a relief and flattens into plain colour 7, with a zoom into the screen before the
// last, full-screen one. Ends with rows 0..197 in colour 7 = (0, 7, 49) for the next part.
#include "dawnsight/parts/emboss_gallery.h"

#include "dawnsight/demo.h"
#include "dawnsight/gfx/cost.h"
#include "dawnsight/parts/parts.h"

namespace dawnsight {

namespace {

// A relief or a flat area: one AverageToScreen of a prepared picture at screen (x, y), width pixels wide.
void Relief(Demo& demo, uint16_t srcX, uint16_t srcY, uint16_t x, uint16_t y, uint16_t width, uint16_t rows,
            uint16_t seg) {
  demo.gfx.blits.AverageToScreen(srcX, srcY, static_cast<uint16_t>(srcX + 1), static_cast<uint16_t>(srcY + 101),
                                 Off(y * 320u + x), static_cast<uint16_t>(width / 2), rows, seg);
}

void Flatten(Demo& demo, uint16_t srcX, uint16_t srcY, uint16_t x, uint16_t y, uint16_t width, uint16_t rows,
             uint16_t seg) {
  demo.gfx.blits.AverageToScreen(srcX, srcY, srcX, static_cast<uint16_t>(srcY + 100), Off(y * 320u + x),
                                 static_cast<uint16_t>(width / 2), rows, seg);
}

// Image n: its upper half prepared for relief in WorkB, its lower half in WorkA.
void PrepareHalves(Demo& demo, uint16_t n) {
  demo.gfx.pcx.LoadArchiveImage(1, n, 0, 0, kWorkB, 0, 1);
  CopyRect(demo, 0, 100, 0, 0, 320, 100, kWorkB, kWorkA);
  InvertRectBelow(demo, 0, 0, 0, 100, 320, 100, kWorkB);
  InvertRectBelow(demo, 0, 0, 0, 100, 320, 100, kWorkA);
  demo.gfx.blits.QuarterAddSegment(kWorkB, 0);
  demo.gfx.blits.QuarterAddSegment(kWorkA, 0);
}

void AllColours(Palette& palette, uint8_t r, uint8_t g, uint8_t b) {
  for (uint16_t c = 0; c <= 255; ++c) palette.SetDacColor(static_cast<uint8_t>(c), r, g, b);
}

}  // namespace

void BlockGrowReveal(Demo& demo) {
  pc::Machine& m = demo.machine;
  Buffer work_b = demo.gfx.vga.Seg(kWorkB);
  Buffer screen = demo.gfx.vga.Seg(kVideoMem);
  auto copy = [&](uint16_t corner, uint16_t col, uint16_t row) {
    const uint16_t o = Off(corner + row * 320u + col);
    screen.Put(o, work_b.Get(o));
  };
  for (uint16_t k = 0; k <= 10; ++k) {
    for (uint16_t by = 0; by < 20; ++by) {
      for (uint16_t bx = 0; bx < 32; ++bx) {
        const uint16_t corner = static_cast<uint16_t>(by * 3200 + bx * 10);
        uint16_t pixels = 0;
        if (k == 0) {
          copy(corner, 0, 0);
          pixels = 1;
        } else if (k == 1) {
          copy(corner, 1, 0);
          copy(corner, 0, 1);
          copy(corner, 1, 1);
          pixels = 3;
        } else {
          for (uint16_t r = 0; r <= k; ++r) copy(corner, k, r);
          for (uint16_t c = 0; c <= k; ++c) copy(corner, c, k);
          pixels = static_cast<uint16_t>(2 * (k + 1));
        }
        m.Cycles(cost::kRowSetup + pixels * 2 * cost::kRepMovsbPerByte);
        m.ChargeRamBytes(pixels);
      }
    }
    demo.gfx.vga.WaitFrames(5);
  }
}

void CopyRect(Demo& demo, uint16_t srcX, uint16_t srcY, uint16_t dstX, uint16_t dstY, uint16_t width,
              uint16_t height, uint16_t srcSeg, uint16_t dstSeg) {
  pc::Machine& m = demo.machine;
  Buffer src = demo.gfx.vga.Seg(srcSeg);
  Buffer dst = demo.gfx.vga.Seg(dstSeg);
  m.Cycles(cost::kCallOverhead);
  for (uint16_t r = 0; r < height; ++r) {
    const uint16_t s = Off((srcY + r) * 320u + srcX);
    const uint16_t d = Off((dstY + r) * 320u + dstX);
    m.Cycles(cost::kRowSetup + width * cost::kRepMovsbPerByte);
    m.ChargeRamBytes((src.ram() ? width : 0) + (dst.ram() ? width : 0));
    for (uint16_t i = 0; i < width; ++i) dst.Put(Off(d + i), src.Get(Off(s + i)));
  }
}

void InvertRectBelow(Demo& demo, uint16_t srcX, uint16_t srcY, uint16_t dstX, uint16_t dstY, uint16_t width,
                     uint16_t height, uint16_t seg) {
  pc::Machine& m = demo.machine;
  demo.gfx.blits.QuarterAddSegment(seg, 0);
  Buffer b = demo.gfx.vga.Seg(seg);
  for (uint16_t r = 0; r < height; ++r) {
    const uint16_t s = Off((srcY + r) * 320u + srcX);
    const uint16_t d = Off((dstY + r) * 320u + dstX);
    m.Cycles(cost::kRowSetup + width * cost::kSegmentOpPerByte);
    if (b.ram()) m.ChargeRamBytes(2 * width);
    for (uint16_t i = 0; i < width; ++i) b.Put(Off(d + i), static_cast<uint8_t>(63 - b.Get(Off(s + i))));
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
    uint8_t* work_b = m.Ram(kWorkB);
    for (uint32_t o = 0xFA00; o <= 0xFFFE; ++o) work_b[o] = 0;
    m.Cycles(1535 * cost::kRepMovsbPerByte);
    m.ChargeRamBytes(1535);
  }
  pcx.LoadArchiveImage(1, 9, 0, 0, kWorkA, 0, 0);
  for (uint16_t p = 0; p <= 3; ++p) vga.ClearPage(p, 0);
  vga.CopySineTable();
  palette.SavePalette();
  AllColours(palette, 0, 0, 0);
  vga.ScreenOn();

  m.Trace("EmbossGallery: warp");
  // 2. The warp fades in, then waves on; unpaced.
  auto warp = [&] {
    blits.SineWarpToScreen(demo.WarpPhase, 2, 2, demo.WarpPhase, 2, 2, kWorkB);
    demo.WarpPhase = static_cast<uint8_t>(demo.WarpPhase + 8);
  };
  for (uint16_t i = 0; i <= 63; ++i) {
    palette.FadeDownStep(static_cast<uint8_t>(63 - i), 1);
    palette.SetDacColor(255, static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i));
    warp();
  }
  for (uint16_t i = 0; i <= 60; ++i) warp();

  m.Trace("EmbossGallery: reveal");
  // 3. Image 9 grows in block by block.
  {
    uint8_t* work_a = m.Ram(kWorkA);
    uint8_t* work_b = m.Ram(kWorkB);
    for (uint16_t o = 0; o < kPictureBytes; ++o) work_b[o] = work_a[o];
    m.Cycles(kPictureBytes / 2 * cost::kRepMovswPerWord);
    m.ChargeRamBytes(2 * kPictureBytes);
  }
  palette.SetDacColor(7, 22, 22, 22);
  BlockGrowReveal(demo);
  vga.WaitFrames(120);

  // 4. Colour 7 turns from grey to blue.
  for (int16_t r = 22; r >= 0; --r) {
    palette.SetDacColor(7, static_cast<uint8_t>(r), 22, 22);
    vga.WaitFrames(3);
  }
  for (int16_t g = 22; g >= 7; --g) {
    palette.SetDacColor(7, 0, static_cast<uint8_t>(g), 22);
    vga.WaitFrames(3);
  }
  for (uint16_t b = 22; b <= 47; ++b) {
    palette.SetDacColor(7, 0, 7, static_cast<uint8_t>(b));
    vga.WaitFrames(3);
  }

  // 5. Image 10 grows in.
  vga.WaitFrames(120);
  pcx.LoadArchiveImage(1, 10, 0, 0, kWorkB, 0, 1);
  BlockGrowReveal(demo);

  m.Trace("EmbossGallery: reliefs");
  // 6. The relief palette: blues around colour 7.
  for (uint16_t i = 0; i <= 10; ++i) {
    palette.SetDacColor(static_cast<uint8_t>(2 + i), 0, static_cast<uint8_t>(i), static_cast<uint8_t>(4 * i + 23));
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
    uint8_t* work_b = m.Ram(kWorkB);
    m.Cycles(kPictureBytes / 2 * cost::kRepMovswPerWord);
    m.ChargeRamBytes(kPictureBytes);
    for (uint16_t o = 0; o < kPictureBytes; ++o) work_b[o] = screen.Get(o);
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
