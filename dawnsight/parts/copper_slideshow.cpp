// CopperSlideshow: the first part of the sequence, switched off in the shipped show. Pictures 1..4 of
// part1.pxo in the unchained mode's pages, swung in and out by the start address, cut by flashes in
// colour 255, with copper bars in colour 211 (their table in WorkB) and a fade through white. Ends on the
// blank page 0, the other pages cleared.
#include "dawnsight/parts/copper_slideshow.h"

#include <cmath>
#include <numbers>

#include "dawnsight/demo.h"
#include "dawnsight/gfx/cost.h"
#include "dawnsight/parts/parts.h"
#include "dawnsight/parts/real48.h"
#include "dawnsight/wrap.h"

namespace dawnsight {

namespace {

constexpr u16 kPicMask = 0x21;  // the master interrupt controller's mask register
constexpr u8 kMaskSerial1 = 0x10;

// CRTC Start Address := 16000 + 80 * v.
void SetSwingStart(Demo& demo, s16 v) { demo.gfx.vga.SetStartAddress(Wrap16(16000 + 80 * v)); }

// One step of a bar offset in its direction.
struct Bar {
  s16 offset;
  s16 dir;  // +1 up the table, -1 down
  void Move() { offset = Signed16(offset + dir); }
  void Bounce() {
    if (offset >= 320) {
      dir = -1;
    } else if (offset < 1) {
      dir = 1;
    }
  }
};

}  // namespace

void BuildBarTable(Demo& demo) {
  u8* t = demo.machine.Ram(kWorkB) + kBarTable;
  u16 n = 0;
  for (u16 i = 0; i < 326; ++i) t[n++] = 0;
  for (u16 i = 0; i < 32; ++i) t[n++] = Wrap8(2 * i);
  for (u16 i = 0; i < 32; ++i) t[n++] = Wrap8(63 - 2 * i);
  for (u16 i = 0; i < 400; ++i) t[n++] = 0;
  demo.machine.Cycles(kBarTableBytes * cost::kRepMovsbPerByte);
}

void BarFrame(Demo& demo, s16 r, s16 g, s16 b) {
  pc::Machine& m = demo.machine;
  const u8* t = m.Ram(kWorkB) + kBarTable;
  auto entry = [&](s16 line, s16 offset) -> u8 {
    const s32 k = line + offset;
    return k >= 0 && k < kBarTableBytes ? t[k] : u8{0};
  };
  for (s16 l = 0; l <= 389; ++l) {
    demo.gfx.vga.WaitHRetrace();
    demo.gfx.palette.SetDacColor(kBarColour, entry(l, r), entry(l, g), entry(l, b));
    m.ChargeRamBytes(3);
  }
}

void CopperBarsA(Demo& demo) {
  pc::Machine& m = demo.machine;
  s16 r = 160;
  Bar g{160, -1}, b{160, 1};
  m.Out(kPicMask, kMaskSerial1);
  for (s16 c = 1100; c >= 481; --c) {
    demo.gfx.vga.WaitVRetrace();
    if (c <= 1000) {
      if (c == 680) r = 400;
      g.Move();
      b.Move();
    }
    if (c >= 530) {
      g.Bounce();
      b.Bounce();
    }
    BarFrame(demo, r, g.offset, b.offset);
  }
  m.Out(kPicMask, 0x00);
  demo.gfx.palette.SetDacColor(kBarColour, 0, 0, 0);
}

void CopperBarsB(Demo& demo) {
  pc::Machine& m = demo.machine;
  s16 r = 400;
  Bar g{320, 1}, b{0, 1};
  m.Out(kPicMask, kMaskSerial1);
  for (s16 c = 1250; c >= 581; --c) {
    demo.gfx.vga.WaitVRetrace();
    r = (c >= 770 && c <= 1090) ? 160 : 400;
    g.Move();
    b.Move();
    if (c >= 615) {
      g.Bounce();
      b.Bounce();
    }
    BarFrame(demo, r, g.offset, b.offset);
  }
  m.Out(kPicMask, 0x00);
  demo.gfx.palette.SetDacColor(kBarColour, 0, 0, 0);
}

s16 SwingRows(double r) { return static_cast<s16>(std::trunc(RoundToReal48(r))); }

void SwingToPage1(Demo& demo) {
  for (s16 i = 90; i <= 540; ++i) {
    const double r = std::sin(i * 2 * std::numbers::pi / 360) * (200 - (i - 90) / 450.0 * 120);
    demo.machine.Cycles(cost::kReal48Sine);
    SetSwingStart(demo, SwingRows(r));
    demo.gfx.vga.WaitVRetrace();
  }
}

void SwingToPage0(Demo& demo) {
  for (s16 i = 720; i >= 270; --i) {
    const double r = std::sin(i * 2 * std::numbers::pi / 360) * ((720 - i) / 450.0 * 120 + 80);
    demo.machine.Cycles(cost::kReal48Sine);
    SetSwingStart(demo, SwingRows(r));
    demo.gfx.vga.WaitVRetrace();
  }
}

void CopperSlideshow(Demo& demo) {
  pc::Machine& m = demo.machine;
  VgaLayer& vga = demo.gfx.vga;
  Palette& palette = demo.gfx.palette;
  PcxLoader& pcx = demo.gfx.pcx;

  // 1.
  vga.SetGraphMode(1);
  BuildBarTable(demo);
  // 2.
  vga.ScreenOff();
  for (u16 n = 0; n <= 3; ++n) vga.ClearPage(n, 0);
  // 3. Image 1 to page 1, image 2 to page 3.
  pcx.LoadArchiveImage(11, 1, 0, 0, 1, 0, 0);
  pcx.LoadArchiveImage(11, 2, 0, 0, 3, 0, 0);
  m.Trace("CopperSlideshow: swing in");
  // 4. Image 1 swings in from the blank page 2.
  vga.ScreenOn();
  SwingToPage1(demo);
  // 5. Flash and cut to image 2.
  vga.ClearPage(0, 255);
  vga.ShowPage(0);
  vga.WaitFrames(5);
  vga.ShowPage(3);
  vga.CopyPage(3, 0);
  vga.WaitVRetrace();
  vga.ShowPage(0);
  // 6.
  pcx.LoadArchiveImage(11, 3, 0, 0, 1, 0, 0);
  pcx.LoadArchiveImage(11, 4, 0, 0, 3, 0, 0);
  vga.WaitFrames(60);
  // 7. Flash and cut to image 3.
  vga.ClearPage(2, 255);
  vga.ShowPage(2);
  vga.CopyPage(3, 2);
  vga.WaitVRetrace();
  vga.ShowPage(1);
  m.Trace("CopperSlideshow: bars A");
  // 8.
  CopperBarsA(demo);
  // 9. Through white to image 4.
  palette.SavePalette();
  for (u16 i = 0; i <= 63; ++i) {
    palette.FadeWhiteStep(Wrap8(i), 1);
    vga.WaitVRetrace();
  }
  vga.ShowPage(2);
  for (s16 i = 63; i >= 0; --i) {
    palette.FadeWhiteStep(Wrap8(i), 1);
    vga.WaitVRetrace();
  }
  m.Trace("CopperSlideshow: bars B");
  // 10.
  CopperBarsB(demo);
  // 11. Image 4 onto page 1, blank pages around it.
  vga.CopyPage(2, 1);
  vga.ShowPage(1);
  vga.ClearPage(0, 0);
  vga.ClearPage(2, 0);
  vga.CopyPage(0, 2);
  m.Trace("CopperSlideshow: swing out");
  // 12. Image 4 swings out and ends on the blank page 0.
  palette.SetDacColor(kBarColour, 0, 0, 0);
  SwingToPage0(demo);
  // 13.
  vga.ClearPage(1, 0);
}

}  // namespace dawnsight
