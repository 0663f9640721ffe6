// SlidingPanels: three picture panels between white frame lines.
//
// Starts from the screen the rotozoom window leaves and keeps only its colour-1 pixels, as a dark blue
// remnant that is then cleared away row by row and column by column. Then a blue left strip, a grey
// centre panel and a red right strip are built, each by averaging two regions of a picture and sliding
// one of them; the centre panel cross-fades into another picture. The closing darkens the strips, erases
// the frame lines, crops everything outside the centre panel and fades that panel to white.
//
// Palette of the whole part: 0..63 grey, 64..127 blue, 128..191 red (6-bit ramps); colour 95 is the
// remnant's background, colour 255 the closing frame lines and the final white panel. Linear mode.
//
// Leaves: a white rectangle (colour 255) over columns 101..219 of rows 16..183 on black, column 100 of
// those rows black; colour 0 black, colours 1..255 white; image 5 in WorkA shifted into the red ramp,
// image 7 in WorkB.
#include "dawnsight/demo.h"
#include "dawnsight/gfx/cost.h"
#include "dawnsight/parts/parts.h"
#include "dawnsight/wrap.h"

namespace dawnsight {

namespace {

u16 At(u16 x, u16 y) { return Wrap16(y * 320u + x); }

// The panels' top-left corners as screen offsets.
const u16 kLeftPanel = At(30, 35);     // 38 x 142
const u16 kCentrePanel = At(100, 15);  // 120 x 170
const u16 kRightPanel = At(250, 15);   // 40 x 170: upper part 100 rows, lower part from row 125
const u16 kRightLower = At(250, 125);  // 40 x 60

class Panels {
 public:
  explicit Panels(Demo& demo)
      : m(demo.machine), vga(demo.gfx.vga), palette(demo.gfx.palette), blits(demo.gfx.blits), pcx(demo.gfx.pcx),
        screen(vga.Seg(kVideoMem)) {}

  void Run() {
    OpeningRemnant();
    Composition();
    Closing();
  }

 private:
  void Pixel(u16 x, u16 y, u8 colour) {
    m.Cycles(cost::kPixelMove);
    screen.Put(At(x, y), colour);
  }
  void ClearRow(u16 y) {
    m.Cycles(cost::kRowSetup + 160 * cost::kRepMovswPerWord);
    screen.Fill(At(0, y), 320, 0);
  }
  void SetRamps() {
    for (u8 i = 0; i <= 63; ++i) {
      palette.SetDacColor(i, i, i, i);
      palette.SetDacColor(Wrap8(64 + i), 0, 0, i);
      palette.SetDacColor(Wrap8(128 + i), i, 0, 0);
    }
  }
  void RedRampBlack() {
    for (int c = 128; c <= 191; ++c) palette.SetDacColor(Wrap8(c), 0, 0, 0);
  }

  void OpeningRemnant() {
    palette.SetDacColor(95, 0, 0, 8);
    // Row by row: read, then written back as 95 where the colour was 1 and 0 elsewhere.
    m.Cycles(cost::kCallOverhead);
    for (u16 y = 0; y < 200; ++y) {
      m.Cycles(cost::kRowSetup + 320 * cost::kRemnantPerPixel);
      u8 row[320];
      m.ReadSpan(kVideoMem, At(0, y), pc::Row(320), row);
      for (u8& v : row) v = v == 1 ? 95 : 0;
      screen.WriteSpan(At(0, y), pc::Row(320), row);
    }
    m.Trace("SlidingPanels: remnant");
    for (u8 b = 8; b <= 30; ++b) {
      palette.SetDacColor(95, 0, 0, b);
      vga.WaitVRetrace();
    }
    for (u16 y = 0; y <= 34; ++y) {
      ClearRow(y);
      vga.WaitVRetrace();
    }
    for (u16 y = 199; y >= 177; --y) {
      ClearRow(y);
      vga.WaitVRetrace();
    }
    auto clear_column = [&](u16 x) {
      screen.FillSpan(At(x, 35), pc::SpanShape{1, 142, 320}, 0, {m.CyclesTime(cost::kPixelMove), 0, 1});
      vga.WaitVRetrace();
    };
    for (u16 x = 0; x <= 29; ++x) clear_column(x);
    for (u16 x = 319; x >= 68; --x) clear_column(x);
  }

  // The white frame lines, 180 frames of the horizontal pair, then 180 of the vertical pair. The
  // closing erases them in the same order but skips the two corner pixels that the vertical lines,
  // drawn whole, reach later.
  void FrameLines(u8 colour, bool skip_corners) {
    for (u16 k = 0; k < 180; ++k) {
      const u16 top_x = Wrap16(45 + k);
      const u16 bottom_x = Wrap16(275 - k);
      if (!(skip_corners && top_x == 99)) Pixel(top_x, 14, colour);
      if (!(skip_corners && bottom_x == 221)) Pixel(bottom_x, 186, colour);
      vga.WaitVRetrace();
    }
    for (u16 k = 0; k < 180; ++k) {
      Pixel(221, Wrap16(10 + k), colour);
      Pixel(99, Wrap16(190 - k), colour);
      vga.WaitVRetrace();
    }
  }

  void Composition() {
    m.Trace("SlidingPanels: pictures");
    palette.SetDacColor(95, 0, 0, 31);
    pcx.LoadArchiveImage(1, 5, 0, 0, kWorkA, 0, 1);
    pcx.LoadArchiveImage(1, 6, 0, 0, kWorkB, 0, 1);
    blits.QuarterAddSegment(kWorkB, 0);
    blits.QuarterAddSegment(kWorkA, 64);

    for (int c = 0; c <= 255; ++c) {
      if (c != 95) palette.SetDacColor(Wrap8(c), 0, 0, 0);
    }
    SetRamps();
    palette.SavePalette();
    RedRampBlack();

    // Left panel at once; the right panel still invisible in the red ramp (its upper part averaged with
    // itself, its lower part a double exposure).
    blits.AverageToScreen(44, 6, 94, 6, kLeftPanel, 19, 142, kWorkA);
    blits.AddSegment(kWorkA, 64);
    blits.AverageToScreen(204, 11, 164, 11, kRightPanel, 20, 170, kWorkA);
    blits.AverageToScreen(204, 11, 204, 11, kRightPanel, 20, 100, kWorkA);
    blits.SubSegment(kWorkA, 64);

    m.Trace("SlidingPanels: panels");
    for (int level = 63; level >= 0; --level) {
      palette.FadeRangeStep(Wrap8(level), 128, 192);
      vga.WaitFrames(5);
    }
    FrameLines(63, false);

    // The centre panel slides in: one region of image 6 from the right, the other from below.
    for (u16 k = 185; k >= 15; --k) {
      blits.AverageToScreen(Wrap16(k + 85), 15, 100, k, kCentrePanel, 60, 170, kWorkB);
      vga.WaitVRetrace();
    }
    // The left panel resolves.
    auto left_step = [&](u16 k) {
      blits.AverageToScreen(44, 6, k, 6, kLeftPanel, 19, 142, kWorkA);
      vga.WaitFrames(4);
    };
    for (u16 k = 94; k <= 144; ++k) left_step(k);
    for (u16 k = 0; k <= 44; ++k) left_step(k);

    m.Trace("SlidingPanels: second picture");

    for (u8 i = 0; i <= 63; ++i) palette.SetDacColor(Wrap8(128 + i), i, 0, 0);
    blits.AddSegment(kWorkA, 64);

    pcx.LoadArchiveImage(1, 7, 0, 0, kWorkB, 0, 1);
    blits.QuarterAddSegment(kWorkB, 0);
    u8* work_b = m.Ram(kWorkB);
    for (u16 y = 1; y <= 170; ++y) work_b[At(171, y)] = 0;
    m.Cycles(170 * cost::kPixelMove);

    // The centre panel cross-fades into image 7, as fast as the blend allows.
    for (u16 i = 0; i <= 64; ++i) {
      blits.BlendToScreen(15, 0, 171, 0, 120, 170, Wrap16(64 - i), kCentrePanel, kWorkB);
    }
    m.Trace("SlidingPanels: halves");
    // The right panel's halves trade places.
    for (u16 k = 204; k >= 164; --k) {
      blits.AverageToScreen(204, 11, k, 11, kRightPanel, 20, 100, kWorkA);
      blits.AverageToScreen(204, 121, Wrap16(368 - k), 121, kRightLower, 20, 60, kWorkA);
      vga.WaitFrames(4);
    }
    vga.WaitFrames(120);
  }

  void Closing() {
    palette.SavePalette();
    for (int level = 0; level <= 63; ++level) {
      palette.FadeRangeStep(Wrap8(level), 64, 191);
      vga.WaitFrames(4);
    }
    palette.SetDacColor(255, 0, 0, 0);
    FrameLines(255, true);

    for (u16 y = 0; y <= 15; ++y) ClearRow(y);
    for (u16 y = 184; y <= 199; ++y) ClearRow(y);
    for (u16 y = 8; y <= 183; ++y) {
      m.Cycles(2 * (cost::kRowSetup + 50 * cost::kRepMovswPerWord));
      screen.Fill(At(0, y), 100, 0);
      screen.Fill(At(220, y), 100, 0);
    }
    for (int level = 0; level <= 63; ++level) {
      palette.FadeWhiteStepKeep0(Wrap8(level), 1);
      vga.WaitFrames(1);
    }
    m.Trace("SlidingPanels: white");
    palette.SetDacColor(255, 63, 63, 63);
    for (u16 y = 16; y <= 183; ++y) {
      m.Cycles(cost::kRowSetup + 60 * cost::kRepMovsbPerByte);
      screen.Fill(At(101, y), 119, 255);
    }
  }

  pc::Machine& m;
  VgaLayer& vga;
  Palette& palette;
  Blits& blits;
  PcxLoader& pcx;
  Buffer screen;
};

}  // namespace

void SlidingPanels(Demo& demo) { Panels(demo).Run(); }

}  // namespace dawnsight
