// The 256-colour modes as programs drive them: pixels, palette, pages, latch copies, split screen,
// per-line DAC changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/vga/ports.h"
#include "tests/vga/vga_test_util.h"

namespace pc::vga {
namespace {

using namespace pc::vga::testing;

// The 2x2 dots of pixel (x, y) of a 320x200 picture.
void ExpectPixel(const Frame& f, int x, int y, uint32_t rgb, const char* what = "") {
  for (int dy = 0; dy < 2; ++dy)
    for (int dx = 0; dx < 2; ++dx)
      ASSERT_EQ(At(f, 2 * x + dx, 2 * y + dy), rgb) << what << " pixel " << x << "," << y;
}

TEST(VgaMode13h, PixelsAndPalette) {
  Card card;
  Machine& m = card.machine;
  SetMode13(m);
  SetDac(m, 7, 63, 32, 1);
  SetDac(m, 200, 0, 0, 63);
  m.Poke(0xA000, 0, 7);                       // top left
  m.Poke(0xA000, 319, 200);                   // top right
  m.Poke(0xA000, 199 * 320 + 5, 7);           // bottom row
  m.Poke(0xA000, 64000, 7);                   // beyond the picture
  const Frame f = card.NextFullFrame();
  ASSERT_EQ(f.mode, DisplayMode::kMode13h);
  ExpectPixel(f, 0, 0, Rgb(63, 32, 1));
  EXPECT_EQ(At(f, 0, 0), 0xFF8204u) << "6-bit to 8-bit: (v << 2) | (v >> 4)";
  ExpectPixel(f, 319, 0, Rgb(0, 0, 63));
  ExpectPixel(f, 5, 199, Rgb(63, 32, 1));
  ExpectPixel(f, 1, 0, 0);
  ExpectPixel(f, 0, 1, 0);
  // Reading back through the window and the DAC ports.
  EXPECT_EQ(m.Peek(0xA000, 319), 200);
  m.Out(kDacReadIndex, 7);
  EXPECT_EQ(m.In(kDacData), 63);
  EXPECT_EQ(m.In(kDacData), 32);
  EXPECT_EQ(m.In(kDacData), 1);
  EXPECT_EQ(m.In(kDacData), 0) << "on to colour 8";
  // The pixel mask applies to every pixel.
  m.Out(kDacPixelMask, 0x0F);
  const Frame masked = card.NextFullFrame();
  ExpectPixel(masked, 319, 0, Rgb(0, 0, 0), "200 & 0Fh = 8 is black");
}

TEST(VgaMode13h, StartAddressCountsDoublewords) {
  Card card;
  Machine& m = card.machine;
  SetMode13(m);
  SetDac(m, 1, 63, 63, 63);
  m.Poke(0xA000, 4 * 80 * 10, 1);  // linear byte 3200: row 10, pixel 0
  SetCrtc(m, 0x0C, 800 >> 8);
  SetCrtc(m, 0x0D, 800 & 0xFF);  // start address 800 shows linear byte 3200 at the top
  const Frame f = card.NextFullFrame();
  ExpectPixel(f, 0, 0, Rgb(63, 63, 63));
}

TEST(VgaUnchained, PlanesPagesAndPageFlip) {
  Card card;
  Machine& m = card.machine;
  SetUnchained(m);
  SetDac(m, 9, 10, 20, 30);
  // Pixel (x, y) of page p: plane x mod 4, offset p*16000 + y*80 + x/4.
  auto put = [&](int page, int x, int y, uint8_t c) {
    SetSeq(m, 2, static_cast<uint8_t>(1 << (x & 3)));
    m.Poke(0xA000, static_cast<uint16_t>(page * 16000 + y * 80 + x / 4), c);
  };
  put(0, 5, 3, 9);
  put(2, 6, 7, 9);
  put(2, 319, 199, 9);
  Frame f = card.NextFullFrame();
  ASSERT_EQ(f.mode, DisplayMode::kUnchained);
  ExpectPixel(f, 5, 3, Rgb(10, 20, 30));
  ExpectPixel(f, 4, 3, 0);
  ExpectPixel(f, 6, 7, 0);
  // Show page 2; the start address is taken at the start of the vertical retrace.
  while (!(m.In(kInputStatus1) & 0x08)) {}
  const int64_t showing = m.FrameNumber();
  SetCrtc(m, 0x0C, 32000 >> 8);
  SetCrtc(m, 0x0D, 32000 & 0xFF);
  f = card.WaitFrame(showing);
  ExpectPixel(f, 5, 3, Rgb(10, 20, 30), "written after this frame's retrace: old page still shown");
  f = card.WaitFrame(showing + 1);
  ExpectPixel(f, 6, 7, Rgb(10, 20, 30), "page 2");
  ExpectPixel(f, 319, 199, Rgb(10, 20, 30), "page 2");
  ExpectPixel(f, 5, 3, 0);
}

TEST(VgaUnchained, LatchCopyMovesFourPlanes) {
  Card card;
  Machine& m = card.machine;
  SetUnchained(m);
  for (uint8_t p = 0; p < 4; ++p) {
    SetSeq(m, 2, static_cast<uint8_t>(1 << p));
    m.Poke(0xA000, 100, static_cast<uint8_t>(0x10 + p));
  }
  SetSeq(m, 2, 0x0F);
  SetGc(m, 5, 0x41);  // write mode 1
  const uint8_t ignored = m.Peek(0xA000, 100);
  (void)ignored;
  m.Poke(0xA000, 16100, 0xEE);  // the written value does not matter
  SetGc(m, 5, 0x40);
  const VideoMemory& vm = m.vga().blocks().memory;
  for (int p = 0; p < 4; ++p) EXPECT_EQ(vm.Plane(p, 16100), 0x10 + p) << "plane " << p;
  // With the map mask on planes 1 and 3 only, the others keep what they had.
  SetSeq(m, 2, 0x0A);
  SetGc(m, 5, 0x41);
  (void)m.Peek(0xA000, 200);  // zeros
  m.Poke(0xA000, 16100, 0);
  SetGc(m, 5, 0x40);
  EXPECT_EQ(vm.Plane(0, 16100), 0x10);
  EXPECT_EQ(vm.Plane(1, 16100), 0x00);
  EXPECT_EQ(vm.Plane(2, 16100), 0x12);
  EXPECT_EQ(vm.Plane(3, 16100), 0x00);
}

TEST(VgaUnchained, SplitScreenShowsPageZeroUnpanned) {
  Card card;
  Machine& m = card.machine;
  SetUnchained(m);
  SetDac(m, 1, 63, 0, 0);
  SetDac(m, 2, 0, 63, 0);
  // Page 0 rows are colour 2 at x = 8, page 1 rows colour 1 at x = 8.
  SetSeq(m, 2, 0x0F);
  for (int y = 0; y < 200; ++y) {
    m.Poke(0xA000, static_cast<uint16_t>(y * 80 + 2), 2);
    m.Poke(0xA000, static_cast<uint16_t>(16000 + y * 80 + 2), 1);
  }
  SetCrtc(m, 0x0C, 16000 >> 8);
  SetCrtc(m, 0x0D, 16000 & 0xFF);
  // Split at scan line 320: line compare 140h (bit 8 in 07h bit 4), panning compatibility on.
  SetCrtc(m, 0x18, 0x40);
  SetCrtc(m, 0x07, static_cast<uint8_t>(ReadCrtc(m, 0x07) | 0x10));
  SetCrtc(m, 0x09, static_cast<uint8_t>(ReadCrtc(m, 0x09) & ~0x40));  // bit 9 clear (mode 13h sets it)
  SetAttr(m, 0x10, 0x41 | 0x20);
  SetAttr(m, 0x13, 2);  // pan one pixel
  const Frame f = card.NextFullFrame();
  for (int line : {0, 100, 319, 320}) {
    EXPECT_EQ(At(f, 14, line), Rgb(63, 0, 0)) << "page 1 panned by one pixel, line " << line;
    EXPECT_EQ(At(f, 16, line), Rgb(63, 0, 0)) << "line " << line;
    EXPECT_EQ(At(f, 22, line), 0u) << "line " << line;
  }
  for (int line : {321, 322, 399}) {
    EXPECT_EQ(At(f, 14, line), 0u) << "below the split: page 0, not panned, line " << line;
    EXPECT_EQ(At(f, 16, line), Rgb(0, 63, 0)) << "line " << line;
    EXPECT_EQ(At(f, 23, line), Rgb(0, 63, 0)) << "line " << line;
  }
}

// The attribute index without its palette-address-source bit blanks the picture from the dot the write
// reaches to the dot the write that sets the bit again reaches: a dash within one line, or from a dot of
// one line through the next to a dot of the line after.
TEST(VgaMode13h, PaletteSourceBlanksFromDotToDot) {
  struct Case { const char* name; int line, dot, gap_lines, gap_dots; };
  const Case cases[] = {
      {"three port accesses within line 100", 100, 200, 0, -1},
      {"from line 30 dot 500 to line 32 dot 100", 30, 500, 2, 100},
      {"cleared in the horizontal blanking of line 7", 7, 700, 1, 50},
  };
  for (const Case& c : cases) {
    Card card;
    Machine& m = card.machine;
    SetMode13(m);
    SetDac(m, 9, 40, 20, 10);
    for (uint16_t o = 0; o < 64000; ++o) m.Poke(0xA000, o, 9);
    const int64_t frame = m.FrameNumber() + 1;
    const int64_t line = frame * kLinesPerFrame + c.line;
    m.Spend(DotTime(line, c.dot) - m.Now());
    m.In(kInputStatus1);
    m.Out(kAttrIndex, kAttrModeControl);  // bit 5 clear: blanked from here
    const Picos from = m.Now();
    if (c.gap_dots < 0) {
      m.In(kAttrRead);
      m.Out(kAttrIndex, 0x41);
    } else {
      m.Spend(DotTime(line + c.gap_lines, c.gap_dots) - m.Now() - 2 * m.cpu().port_access);
      m.In(kInputStatus1);  // the flip-flop back to the index
    }
    m.Out(kAttrIndex, kAttrPaletteSource);
    const Picos to = m.Now();
    const Frame f = card.WaitFrame(frame);
    // The dots of the frame (one per dot of the line's display period) that the two times cover.
    auto dot_of = [&](Picos t) {
      const int64_t n = LineAt(t);
      return (n - frame * kLinesPerFrame) * kDotsPerLine + (t - LineStart(n)) * kDotsPerLine / (LineStart(n + 1) - LineStart(n));
    };
    const int64_t first = dot_of(from), last = dot_of(to);  // in dots from the frame's line 0
    int black_lines = 0;
    for (int y = 0; y < 400; ++y) {
      int black = 0;
      for (int x = 0; x < 640; ++x) {
        const int64_t d = int64_t{y} * kDotsPerLine + x;
        const bool want_black = d >= first && d < last;
        const uint32_t px = At(f, x, y);
        ASSERT_EQ(px, want_black ? 0u : Rgb(40, 20, 10)) << c.name << ": line " << y << " dot " << x;
        black += px == 0;
      }
      black_lines += black == 640;
    }
    EXPECT_EQ(black_lines, c.gap_lines > 1 ? c.gap_lines - 1 : 0) << c.name;
    if (c.gap_dots < 0) {
      // Three port accesses of 0.5 us: 38 dots at 25.175 MHz.
      EXPECT_EQ(last - first, 3 * m.cpu().port_access * kDotsPerLine * kScanLinesPerSecond / kPicosPerSecond) << c.name;
      EXPECT_EQ(last - first, 37) << c.name;
    }
  }
}

// A DAC write during line n recolours the picture from line n+1 on.
TEST(VgaMode13h, PerLineDacChange) {
  struct Case { int line; bool by_polling; };
  for (const Case c : {Case{0, false}, Case{57, false}, Case{200, true}, Case{398, true}}) {
    Card card;
    Machine& m = card.machine;
    SetMode13(m);
    SetDac(m, 0, 0, 0, 20);
    const int64_t frame = m.FrameNumber() + 1;
    if (c.by_polling) {
      // Wait for the retrace before the frame, then count blanking starts: the display stays disabled
      // through the vertical blanking, so the first is that of line 0.
      while (card.frames.empty() || card.frames.back().number != frame - 1) {
        while (m.In(kInputStatus1) & 0x08) {}
        while (!(m.In(kInputStatus1) & 0x08)) {}
        m.Cycles(1);
      }
      for (int k = 0; k < 1 + c.line; ++k) {
        while (m.In(kInputStatus1) & 0x01) {}
        while (!(m.In(kInputStatus1) & 0x01)) {}
        m.Cycles(1);
      }
    } else {
      m.Spend(DotTime(frame * kLinesPerFrame + c.line, 700) - m.Now());
    }
    ASSERT_EQ(LineAt(m.Now()), frame * kLinesPerFrame + c.line);
    SetDac(m, 0, 63, 63, 0);
    const Frame f = card.WaitFrame(frame);
    for (int y = 0; y < 400; ++y) {
      ASSERT_EQ(At(f, 320, y), y <= c.line ? Rgb(0, 0, 20) : Rgb(63, 63, 0)) << "write in line " << c.line << ", line " << y;
    }
  }
}

TEST(VgaMode13h, PelPanningByPixelPairs) {
  struct Case { uint8_t pan; int shift_pixels; };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{4, 2}, Case{6, 3}}) {
    Card card;
    Machine& m = card.machine;
    SetMode13(m);
    SetDac(m, 5, 63, 0, 63);
    m.Poke(0xA000, 10, 5);
    SetAttr(m, 0x13, c.pan);
    const Frame f = card.NextFullFrame();
    ExpectPixel(f, 10 - c.shift_pixels, 0, Rgb(63, 0, 63), "panned");
  }
}

TEST(VgaMode13h, MaxScanLineSetsPixelHeight) {
  Card card;
  Machine& m = card.machine;
  SetMode13(m);
  SetDac(m, 3, 0, 63, 63);
  m.Poke(0xA000, 320 * 1, 3);  // row 1
  SetCrtc(m, 0x09, 0x03);         // four scan lines a row
  const Frame f = card.NextFullFrame();
  for (int y = 0; y < 12; ++y) EXPECT_EQ(At(f, 0, y), y >= 4 && y < 8 ? Rgb(0, 63, 63) : 0u) << y;
}

// A line that repeats the one before is copied only when its words, the DAC and the pixel mask are the
// same: each line here is checked against that line drawn afresh from the adapter as it stood at its start,
// with a change in every line before it (none, a store of the same byte or another into the row on show,
// a DAC entry of the row recoloured or written with its own colour, the pixel mask).
TEST(VgaMode13h, RepeatedLinesFollowEveryChange) {
  Card card;
  Machine& m = card.machine;
  SetMode13(m);
  for (int i = 0; i < 256; ++i) SetDac(m, static_cast<uint8_t>(i), static_cast<uint8_t>(i & 63), static_cast<uint8_t>((i * 7) & 63), static_cast<uint8_t>(63 - (i & 63)));
  for (uint16_t o = 0; o < 64000; ++o) m.Poke(0xA000, o, static_cast<uint8_t>((o * 13) ^ (o >> 7)));
  const int64_t frame = m.FrameNumber() + 2;
  std::vector<uint32_t> expected(static_cast<size_t>(kGraphicsWidth) * kActiveLines);
  uint32_t seed = 99;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  for (int y = 0; y < kActiveLines; ++y) {
    m.Spend(DotTime(frame * kLinesPerFrame + y, 10) - m.Now());
    RenderGraphics256Line(m.vga().blocks(), static_cast<uint16_t>(y / 2 * 80), 0, expected.data() + static_cast<size_t>(y) * kGraphicsWidth);
    const uint16_t row = static_cast<uint16_t>(y / 2 * 320);
    const uint16_t x = static_cast<uint16_t>(next() % 320);
    const uint8_t old = static_cast<uint8_t>((row + x) * 13 ^ ((row + x) >> 7));
    switch (next() % 7) {
      case 0: break;
      case 1: m.Poke(0xA000, static_cast<uint16_t>(row + x), m.Peek(0xA000, static_cast<uint16_t>(row + x))); break;
      case 2: m.Poke(0xA000, static_cast<uint16_t>(row + x), static_cast<uint8_t>(next())); break;
      case 3: SetDac(m, old, static_cast<uint8_t>(next() & 63), 0, 0); break;
      case 4: {
        m.Out(kDacReadIndex, old);
        const uint8_t r = m.In(kDacData), g = m.In(kDacData), b = m.In(kDacData);
        SetDac(m, old, r, g, b);
        break;
      }
      case 5: m.Out(kDacPixelMask, static_cast<uint8_t>(0xF0 | next())); break;
      default: m.Out(kDacPixelMask, 0xFF); break;
    }
  }
  const Frame f = card.WaitFrame(frame);
  ASSERT_EQ(f.rgb.size(), expected.size());
  for (int y = 0; y < kActiveLines; ++y) {
    ASSERT_TRUE(std::equal(expected.begin() + y * kGraphicsWidth, expected.begin() + (y + 1) * kGraphicsWidth,
                           f.rgb.begin() + y * kGraphicsWidth))
        << "line " << y;
  }
}

// The hash the adapter works out while scanning out (checked against the pixels by the Card for every
// frame): still frames, whose rows stay in the frame before's buffer; a still frame that changes part
// way down (its upper rows copied then); one blanked for a dash of a line after it was drawn; and the
// frame under way when rendering began, which is not hashed.
TEST(VgaMode13h, ScannedHashesOfStillAndChangingFrames) {
  Card card;
  Machine& m = card.machine;
  SetMode13(m);
  for (int i = 0; i < 256; ++i) SetDac(m, static_cast<uint8_t>(i), static_cast<uint8_t>(i & 63), static_cast<uint8_t>((i * 5) & 63), 20);
  for (uint16_t o = 0; o < 64000; ++o) m.Poke(0xA000, o, static_cast<uint8_t>(o / 320 + (o % 320) / 40));
  const int64_t first = m.FrameNumber() + 1;
  const Frame still = card.WaitFrame(first + 2);
  const int hashed_before = card.scanned_hashes;
  // A colour of the lower half changes at line 150 of a still frame.
  m.Spend(DotTime((first + 3) * kLinesPerFrame + 150, 20) - m.Now());
  SetDac(m, 200, 63, 0, 0);
  const Frame changed = card.WaitFrame(first + 3);
  EXPECT_TRUE(std::equal(still.rgb.begin(), still.rgb.begin() + 151 * kGraphicsWidth, changed.rgb.begin()));
  EXPECT_NE(still.rgb, changed.rgb);
  // Two still frames, then a dash of black in line 300 of the next.
  card.WaitFrame(first + 5);
  m.Spend(DotTime((first + 6) * kLinesPerFrame + 300, 100) - m.Now());
  m.In(kInputStatus1);
  m.Out(kAttrIndex, kAttrModeControl);
  m.In(kAttrRead);
  m.Out(kAttrIndex, 0x41);
  m.Out(kAttrIndex, kAttrPaletteSource);
  const Frame dashed = card.WaitFrame(first + 6);
  EXPECT_NE(std::count(dashed.rgb.begin() + 300 * kGraphicsWidth, dashed.rgb.begin() + 301 * kGraphicsWidth, 0u), 0);
  card.WaitFrame(first + 7);
  EXPECT_EQ(card.scanned_hashes - hashed_before, 5) << "frames first+3 .. first+7 all hashed";
  // Rendering off, and on again within a frame: that frame is not hashed, the next one is.
  m.SetFramesWanted(false);
  card.WaitFrame(first + 8);
  m.Spend(DotTime((first + 9) * kLinesPerFrame + 100, 0) - m.Now());
  m.SetFramesWanted(true);
  const int hashed = card.scanned_hashes;
  card.WaitFrame(first + 9);
  EXPECT_EQ(card.scanned_hashes, hashed);
  card.WaitFrame(first + 10);
  EXPECT_EQ(card.scanned_hashes, hashed + 1);
}

}  // namespace
}  // namespace pc::vga
