// BurningLogo: the opening part of the show.
//
// A picture on a plain background (image 1) fades in between two columns of flames at the screen's
// edges; the flames grow and die down; the picture drops and bounces on a split screen, then burns away
// upwards in flames; last, image 3 is shown as a mosaic that sharpens, holds and coarsens again while the
// background turns dark blue. Linear mode; WorkB holds the picture and then the flame fields. Ends by its
// frame counts.
#include <cmath>
#include <cstring>
#include <vector>

#include "dawnsight/demo.h"
#include "dawnsight/gfx/cost.h"
#include "dawnsight/parts/parts.h"
#include "dawnsight/parts/real48.h"
#include "dawnsight/wrap.h"

namespace dawnsight {

namespace {

constexpr u8 kBackground = 34;         // palette index around the picture
constexpr u8 kFireBase = 100;          // intensity v shows as colour v + 100
constexpr u16 kFireBuffer = 0x0000;    // WorkB: 32 x 128 side flames, 32-byte rows
constexpr u16 kFireScratch = 0x2000;   // WorkB: the side flames' blur scratch
constexpr u16 kFireSparkRow = 0x0FE6;  // row 127, column 6
constexpr u16 kFuelMap = 0x0000;       // WorkB: 128 x 200 burning picture, 128-byte rows
constexpr u16 kFuelScratch = 0x6400;   // WorkB: its blur scratch
constexpr u8 kFuel = 45;

// The eight-neighbour blur of a field with rows of pitch bytes: for y = 1..rows-1, x = 1..pitch-1,
// scratch[y*pitch + x] := (sum of the eight neighbours in the flat layout) div 8; then the scratch is
// copied back over the field. Scratch row 0 and column 0 are never written.
void BlurField(pc::Machine& m, u8* work_b, u16 field, u16 scratch, u16 pitch, u16 rows) {
  const s16 p = Signed16(pitch);
  const s16 neighbours[8] = {Signed16(-p - 1), Signed16(-p), Signed16(-p + 1), -1, 1, Signed16(p - 1), p,
                             Signed16(p + 1)};
  for (u16 y = 1; y < rows; ++y) {
    for (u16 x = 1; x < pitch; ++x) {
      const u16 at = Wrap16(y * pitch + x);
      u16 sum = 0;
      for (s16 n : neighbours) sum = Wrap16(sum + work_b[Off(field + at + n)]);
      work_b[Off(scratch + at)] = Wrap8(sum >> 3);
    }
  }
  const u32 bytes = static_cast<u32>(pitch) * rows;
  std::memmove(work_b + field, work_b + scratch, bytes);
  m.Cycles(static_cast<int64_t>(rows - 1) * (pitch - 1) * cost::kFlameBlurPerByte +
           static_cast<int64_t>(bytes / 2) * cost::kRepMovswPerWord);
  m.ChargeRamBytes(static_cast<int64_t>(rows - 1) * (pitch - 1) * 2 + 2 * static_cast<int64_t>(bytes));
}

class Logo {
 public:
  explicit Logo(Demo& demo)
      : demo(demo), m(demo.machine), vga(demo.gfx.vga), palette(demo.gfx.palette), work_b(m.Ram(kWorkB)) {}

  void Run() {
    SetUp();
    m.Trace("BurningLogo: flames");
    for (u16 f = 100; f <= 1100; ++f) {
      switch (f) {
        case 100: SparkCount = 2; break;
        case 200: SparkCount = 3; break;
        case 300: SparkCount = 4; break;
        case 400: SparkCount = 5; break;
        case 500: SparkCount = 7; break;
        case 600: SparkCount = 9; break;
        case 700: SparkCount = 11; break;
        case 800: SparkCount = 13; break;
        case 900: SparkCount = 15; break;
        case 1025: SparkCount = 0; break;
        default: break;
      }
      if (f >= 200 && f <= 704) palette.FadeRangeStep(Wrap8(63 - (f - 200) / 8), 0, 100);
      SideFlamesStep();
      vga.WaitVRetrace();
    }
    m.Trace("BurningLogo: bounce");
    ClearFlameAreas();
    std::memset(work_b, 0, 16384);
    m.ChargeRamBytes(16384);
    BounceDown(40);
    BounceUp(30);
    BounceDown(30);
    BounceUp(20);
    BounceDown(20);
    BounceUp(10);
    BounceDown(10);
    vga.WaitFrames(60);
    std::memset(work_b, 0, 65536);
    m.Cycles(32768 * cost::kRepMovswPerWord);
    m.ChargeRamBytes(65536);
    m.Trace("BurningLogo: burn");
    PictureToFuel();
    for (int i = 0; i < 73; ++i) BurnStep();
    for (u16 page = 0; page < 4; ++page) vga.ClearPage(page, 0);
    m.Trace("BurningLogo: mosaic");
    MosaicFinale();
  }

 private:
  u16 RandomBelow(u16 n) {
    m.Cycles(cost::kRandomCall);
    return demo.random.Random(n);
  }

  void SetUp() {
    vga.SetGraphMode(0);
    vga.ScreenOff();
    demo.gfx.pcx.LoadArchiveImage(1, 1, 0, 0, kWorkB, 0, 0);
    palette.SetFirePalette();
    palette.SetDacColor(0, 0, 0, 0);
    palette.SavePalette();
    for (int c = 0; c <= 255; ++c) palette.SetDacColor(Wrap8(c), 0, 0, 0);
    palette.SetFirePalette();

    Buffer screen = vga.Seg(kVideoMem);
    m.Cycles(cost::kCallOverhead + 32000 * cost::kRepMovswPerWord);
    screen.Fill(0, kPictureBytes, kBackground);
    // The picture's rows 0..160 to memory rows 40..200, one string move of 51520 bytes.
    screen.WriteSpan(12800, pc::SpanShape{320, 161, 320}, work_b,
                     {m.CyclesTime(160 * cost::kRepMovswPerWord), m.RamBytesTime(320), 2});

    vga.SetSplitLine(320);
    vga.SetStartAddress(3200);
    vga.ScreenOn();
    std::memset(work_b, 0, 16384);
    m.Cycles(8192 * cost::kRepMovswPerWord);
    m.ChargeRamBytes(16384);
  }

  void SideFlamesStep() {
    // Rows 3..127 move up one row (a forward copy).
    std::memmove(work_b + kFireBuffer + 64, work_b + kFireBuffer + 96, 4000);
    m.Cycles(2000 * cost::kRepMovswPerWord);
    m.ChargeRamBytes(8000);
    for (u16 s = 0; s < SparkCount; ++s) {
      const u16 o = Wrap16(kFireSparkRow + RandomBelow(20));
      const u8 v = Wrap8(RandomBelow(190));
      work_b[o] = v;
      work_b[Wrap16(o + 1)] = v;
    }
    BlurField(m, work_b, kFireBuffer, kFireScratch, 32, 128);

    // Rows 5..121: the first 77 to memory rows 124..200, the other 40 to memory rows 0..39; the left
    // flame in columns 0..31, then the right one mirrored in columns 319..288. Zero bytes are not drawn.
    DrawFlame(false);
    DrawFlame(true);
  }

  // One flame: each row's runs of non-zero bytes are stored as spans (leftwards for the mirrored one).
  void DrawFlame(bool mirrored) {
    Buffer screen = vga.Seg(kVideoMem);
    m.Cycles(cost::kCallOverhead);
    for (u16 k = 0; k < 117; ++k) {
      m.Cycles(cost::kRowSetup + 32 * cost::kFlameDrawPerByte);
      m.ChargeRamBytes(32);
      const u16 row = Wrap16(k < 77 ? 124 + k : k - 77);
      const u8* src = work_b + kFireBuffer + (5 + k) * 32;
      u8 colours[32];
      for (u16 x = 0; x < 32; ++x) colours[x] = Wrap8(src[x] + kFireBase);
      for (u16 x = 0; x < 32;) {
        if (src[x] == 0) {
          ++x;
          continue;
        }
        u16 n = 1;
        while (x + n < 32 && src[x + n] != 0) ++n;
        const u16 at = Off(row * 320u + (mirrored ? 319u - x : x));
        screen.WriteSpan(at, mirrored ? pc::RowDown(n) : pc::Row(n), colours + x);
        x = Wrap16(x + n);
      }
    }
  }

  void ClearFlameAreas() {
    Buffer screen = vga.Seg(kVideoMem);
    for (u16 row = 0; row <= 200; ++row) {
      if (row >= 40 && row < 124) continue;
      m.Cycles(2 * (cost::kRowSetup + 16 * cost::kRepMovswPerWord));
      screen.Fill(Off(row * 320u), 32, kBackground);
      screen.Fill(Off(row * 320u + 288u), 32, kBackground);
    }
  }

  void BounceStep(int i, int h) {
    const double r = RoundToReal48(std::sin(DegreesToRadians(i)) * h);
    const s16 v = static_cast<s16>(std::trunc(r));
    vga.SetSplitLine(Wrap16(400 - 2 * v));
    vga.SetStartAddress(Wrap16(80 * v));
    for (int w = 0; w < 100; ++w) vga.WaitHRetrace();
  }
  void BounceDown(int h) {
    for (int i = 80; i >= 0; --i) BounceStep(i, h);
  }
  void BounceUp(int h) {
    for (int i = 0; i <= 80; ++i) BounceStep(i, h);
  }

  void PictureToFuel() {
    for (u16 y = 0; y < 200; ++y) {
      m.Cycles(cost::kRowSetup + 128 * cost::kFuelPerPair);
      m.ChargeRamBytes(128);
      u8 pixels[256];  // columns 36..291 of memory row y
      m.ReadSpan(kVideoMem, Wrap16(y * 320 + 36), pc::Row(256), pixels);
      for (u16 k = 0; k < 128; ++k) {
        const bool background = pixels[2 * k] == kBackground && pixels[2 * k + 1] == kBackground;
        work_b[kFuelMap + y * 128 + k] = background ? 0 : kFuel;
      }
    }
  }

  void BurnStep() {
    std::memmove(work_b + kFuelMap + 256, work_b + kFuelMap + 384, 25216);
    m.Cycles(12608 * cost::kRepMovswPerWord);
    m.ChargeRamBytes(2 * 25216);
    BlurField(m, work_b, kFuelMap, kFuelScratch, 128, 200);
    // 200 rows from row 5 on (the last five come from the scratch's first rows), each byte as a pixel
    // pair of colour v + 100 in columns 35..290.
    // The 200 rows as one span of 256 bytes a row, each row charged its loop before its stores.
    Buffer screen = vga.Seg(kVideoMem);
    for (u16 y = 0; y < 200; ++y) {
      const u8* src = work_b + kFuelMap + (5 + y) * 128;
      for (u16 k = 0; k < 128; ++k) {
        burn_rows_[y * 256 + 2 * k] = burn_rows_[y * 256 + 2 * k + 1] = Wrap8(src[k] + kFireBase);
      }
    }
    screen.WriteSpan(35, pc::SpanShape{256, 200, 320}, burn_rows_.data(),
                     {m.CyclesTime(cost::kRowSetup + 128 * cost::kBurnDrawPerPair), m.RamBytesTime(128), 2});
  }

  void MosaicFinale() {
    demo.gfx.pcx.LoadArchiveImage(1, 3, 0, 0, kWorkB, 0, 0);
    palette.SetDacColor(255, 63, 63, 63);
    for (u16 b = 30; b >= 1; --b) {
      if (demo.CpuType == 4) vga.WaitFrames(2);
      demo.gfx.blits.MosaicToScreen(0, 0, 0, 0, 319, 199, b, kWorkB);
    }
    vga.WaitFrames(240);
    for (u16 b = 1; b <= 25; ++b) {
      demo.gfx.blits.MosaicToScreen(0, 0, 0, 0, 319, 199, b, kWorkB);
      palette.SetDacColor(0, 0, 0, Wrap8(b / 3));
    }
  }

  Demo& demo;
  pc::Machine& m;
  VgaLayer& vga;
  Palette& palette;
  u8* work_b;
  u16 SparkCount = 0;                                       // sparks added per flame frame
  std::vector<u8> burn_rows_ = std::vector<u8>(200 * 256);  // one burn frame's pixels
};

}  // namespace

void BurningLogo(Demo& demo) { Logo(demo).Run(); }

}  // namespace dawnsight
