// Display timing: frame rate, Input Status 1 edges, frames delivered with and without pixels.
#include <xxhash.h>

#include <gtest/gtest.h>

#include "platform/vga/ports.h"
#include "tests/vga/vga_test_util.h"

namespace pc::vga {
namespace {

using namespace pc::vga::testing;

TEST(VgaTiming, FramesComeEvery449ScanLines) {
  Machine m{MachineConfig{}};
  std::vector<Frame> frames;
  m.AddFrameListener([&](const Frame& f) { frames.push_back(f); });
  while (frames.size() < 701) m.Spend(FromMillis(10));
  for (size_t k = 0; k < frames.size(); ++k) {
    EXPECT_EQ(frames[k].number, static_cast<int64_t>(k));
    EXPECT_EQ(frames[k].time, LineStart(static_cast<int64_t>(k) * kLinesPerFrame + kRetraceFirst));
    EXPECT_TRUE(frames[k].rgb.empty()) << "no pixels when nobody wants them";
  }
  // 700 frames of 449 lines at 31469 lines a second: 9.9876 s.
  EXPECT_NEAR(ToSeconds(frames[700].time - frames[0].time), 700.0 * 449 / 31469, 1e-9);
  EXPECT_NEAR(ToSeconds(frames[700].time - frames[0].time), 9.99, 0.005);
  EXPECT_EQ(m.FrameNumber(), static_cast<int64_t>(frames.size()));
}

// Counts the rises of bit 3 (retrace) in a second and of bit 0 (display disabled) in ten frames, as
// programs that poll 3DAh see them in mode 13h: bit 0 rises once on each of the 400 displayed lines.
TEST(VgaTiming, StatusEdgesByPolling) {
  Machine m{MachineConfig{}};
  LoadMode(m, kMode13);
  m.Cli();  // the count is of the card's edges, not of what a timer handler leaves of them
  auto wait_rise = [&](uint8_t bit) {
    while (m.In(kInputStatus1) & bit) {}
    while (!(m.In(kInputStatus1) & bit)) {}
  };
  int64_t retraces = 0;
  const Picos end = m.Now() + kPicosPerSecond;
  while (m.Now() < end) {
    wait_rise(0x08);
    if (m.Now() <= end) ++retraces;
  }
  EXPECT_NEAR(static_cast<double>(retraces), 31469.0 / 449, 1.0);

  wait_rise(0x08);
  const int64_t frame = m.FrameNumber();
  int64_t rises = 0;
  for (;;) {
    wait_rise(0x01);
    if (m.FrameNumber() == frame + 10) break;
    ++rises;
  }
  EXPECT_EQ(rises, 10 * 400);
}

TEST(VgaTiming, StatusBitsWithinALineAndFrame) {
  struct Case { int64_t line; int dot; uint8_t status; };
  const Case cases[] = {
      {0, 0, 0x00},     {0, 639, 0x00},   {0, 640, 0x01},    {0, 799, 0x01},    {399, 639, 0x00},
      {399, 700, 0x01}, {400, 0, 0x01},   {400, 300, 0x01},  {411, 10, 0x01},   {412, 0, 0x09},
      {412, 700, 0x09}, {413, 799, 0x09}, {414, 0, 0x01},    {448, 100, 0x01},  {449, 0, 0x00},
      {449 + 412, 1, 0x09},
  };
  Machine m{MachineConfig{}};
  LoadMode(m, kMode13);
  for (const Case& c : cases) {
    EXPECT_EQ(m.vga().StatusAt(DotTime(c.line, c.dot)), c.status) << "line " << c.line << " dot " << c.dot;
  }
}

// The display enable comes from the CRTC's display end and blanking registers: one rise of bit 0 for each
// displayed line, the last of which lasts to the next frame; a mode with fewer lines or character clocks
// has its own figure; with the power-on registers nothing is displayed and bit 0 never falls.
TEST(VgaTiming, DisplayEnableFollowsTheCrtc) {
  struct Case { const char* name; void (*setup)(Machine&); int rises; int low_dots; };
  const Case cases[] = {
      {"mode 13h", [](Machine& m) { LoadMode(m, kMode13); }, 400, 400 * 640},
      {"mode 03h", [](Machine& m) { LoadMode(m, kMode03); }, 400, 400 * 640},
      {"display end at line 199", [](Machine& m) {
         LoadMode(m, kMode13);
         SetCrtc(m, kCrtcVerticalRetraceEnd, 0x0E);  // unprotect 00h..07h
         SetCrtc(m, kCrtcOverflow, 0x1D);  // display end bit 8 clear: C7h = 199
         SetCrtc(m, kCrtcVerticalDisplayEnd, 0xC7);
       }, 200, 200 * 640},
      {"blanking from line 300", [](Machine& m) {
         LoadMode(m, kMode13);
         SetCrtc(m, kCrtcStartVBlank, 0x2C);  // with the overflow's bit 8 (07h bit 3): 12Ch = 300
       }, 300, 300 * 640},
      {"60 character clocks", [](Machine& m) {
         LoadMode(m, kMode13);
         SetCrtc(m, kCrtcVerticalRetraceEnd, 0x0E);
         SetCrtc(m, kCrtcHorizontalDisplayEnd, 0x3B);
       }, 400, 400 * 480},
      {"power-on registers", [](Machine& m) { m.vga().Reset(); }, 0, 0},
  };
  for (const Case& c : cases) {
    Machine m{MachineConfig{}};
    c.setup(m);
    const int64_t frame = 3 * kLinesPerFrame;
    int rises = 0, low = 0;
    uint8_t last = m.vga().StatusAt(DotTime(frame - 1, kDotsPerLine - 1)) & 1;
    for (int64_t n = frame; n < frame + kLinesPerFrame; ++n) {
      for (int d = 0; d < kDotsPerLine; ++d) {
        const uint8_t bit = m.vga().StatusAt(DotTime(n, d)) & 1;
        rises += bit && !last;
        low += !bit;
        last = bit;
      }
    }
    EXPECT_EQ(rises, c.rises) << c.name;
    EXPECT_EQ(low, c.low_dots) << c.name;
  }
}

TEST(VgaTiming, PollingReturnsAtTheEdge) {
  Machine m{MachineConfig{}};
  LoadMode(m, kMode13);
  while (m.In(kInputStatus1) & 0x08) {}
  while (!(m.In(kInputStatus1) & 0x08)) {}
  // The retrace starts at line 412; the poll returns within one port access of it.
  const int64_t retrace = LineAt(m.Now());
  EXPECT_EQ(retrace % kLinesPerFrame, kRetraceFirst);
  EXPECT_LT(m.Now(), LineStart(retrace) + 2 * m.cpu().port_access);
  m.Cycles(1);  // a step between the two loops, so the machine sees a new poll
  // Bit 0 stays set through the vertical blanking: the next rise is the one of the first displayed line.
  const int64_t first = retrace - kRetraceFirst + kLinesPerFrame;
  while (m.In(kInputStatus1) & 0x01) {}
  EXPECT_GE(m.Now(), LineStart(first));
  EXPECT_LT(m.Now(), LineStart(first) + 2 * m.cpu().port_access);
  while (!(m.In(kInputStatus1) & 0x01)) {}
  EXPECT_GE(m.Now(), BlankStart(first));
  EXPECT_LT(m.Now(), BlankStart(first) + 2 * m.cpu().port_access);
}

TEST(VgaTiming, RenderingCanBeSwitchedOnAndOff) {
  Card card;
  LoadMode(card.machine, kMode13);
  Frame f = card.NextFullFrame();
  EXPECT_EQ(f.rgb.size(), size_t{640} * 400);
  card.machine.SetFramesWanted(false);
  f = card.NextFullFrame();
  EXPECT_TRUE(f.rgb.empty());
  EXPECT_EQ(f.mode, DisplayMode::kMode13h);
}

TEST(VgaTiming, FrameModes) {
  struct Case { const char* name; void (*setup)(Machine&); DisplayMode mode; int width; };
  const Case cases[] = {
      {"reset (display blanked)", [](Machine&) {}, DisplayMode::kOff, 640},
      {"mode 03h", [](Machine& m) { LoadMode(m, kMode03); }, DisplayMode::kText, 720},
      {"mode 13h", [](Machine& m) { LoadMode(m, kMode13); }, DisplayMode::kMode13h, 640},
      {"unchained", [](Machine& m) { SetUnchained(m); }, DisplayMode::kUnchained, 640},
      {"screen off", [](Machine& m) { LoadMode(m, kMode13); SetSeq(m, 1, 0x21); }, DisplayMode::kOff, 640},
      {"text screen off", [](Machine& m) { LoadMode(m, kMode03); SetSeq(m, 1, 0x20); }, DisplayMode::kOff, 640},
      {"attribute index bit 5 clear", [](Machine& m) { LoadMode(m, kMode03); m.In(kInputStatus1); m.Out(kAttrIndex, 0x10); },
       DisplayMode::kOff, 640},
  };
  for (const Case& c : cases) {
    Card card;
    c.setup(card.machine);
    const Frame f = card.NextFullFrame();
    EXPECT_EQ(f.mode, c.mode) << c.name;
    EXPECT_EQ(f.width, c.width) << c.name;
    EXPECT_EQ(f.height, 400) << c.name;
    EXPECT_EQ(f.rgb.size(), static_cast<size_t>(c.width) * 400) << c.name;
    if (c.mode == DisplayMode::kOff) {
      for (uint32_t px : f.rgb) ASSERT_EQ(px, 0u) << c.name;
    }
  }
  EXPECT_STREQ(ModeName(DisplayMode::kText), "text");
  EXPECT_STREQ(ModeName(DisplayMode::kMode13h), "13h");
  EXPECT_STREQ(ModeName(DisplayMode::kUnchained), "x");
  EXPECT_STREQ(ModeName(DisplayMode::kOff), "off");
}

TEST(VgaTiming, HashCoversTheRgbBytes) {
  Frame a;
  a.rgb = {0x000001, 0x000000};
  Frame b;
  b.rgb = {0x000000, 0x000001};
  Frame c = a;
  EXPECT_NE(a.Hash(), b.Hash());
  EXPECT_EQ(a.Hash(), c.Hash());
  c.rgb[0] |= 0xFF000000u;  // the unused top byte is not part of the picture
  EXPECT_EQ(a.Hash(), c.Hash());
}

// Dot times are exact: the same as the product taken in 128 bits, over runs far longer than any show.
TEST(VgaTiming, DotTimesMatchTheWideProduct) {
  auto wide = [](int64_t n, int d) {
    return static_cast<Picos>(
        ((static_cast<__int128>(n) * kDotsPerLine + d) * kPicosPerSecond + kScanLinesPerSecond * kDotsPerLine - 1) /
        (kScanLinesPerSecond * kDotsPerLine));
  };
  uint64_t x = 2463534242ull;
  for (int k = 0; k < 200000; ++k) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const int64_t n = static_cast<int64_t>(x % 10'000'000'000ull) - (k % 7 == 0 ? 5'000'000'000 : 0);
    const int d = static_cast<int>(x % kDotsPerLine);
    ASSERT_EQ(DotTime(n, d), wide(n, d)) << n << " " << d;
  }
  for (int64_t s = 0; s < 3000; ++s) {
    for (int d : {0, 1, kBlankStartDot, kDotsPerLine - 1}) ASSERT_EQ(DotTime(s * kScanLinesPerSecond, d), wide(s * kScanLinesPerSecond, d));
  }
}

// The hash is xxHash3 of the bytes R, G, B of every pixel in order, however the picture repeats itself.
TEST(VgaTiming, HashIsXxh3OfTheRgbBytes) {
  auto reference = [](const Frame& f) {
    std::vector<uint8_t> bytes;
    for (uint32_t px : f.rgb) {
      bytes.push_back(static_cast<uint8_t>(px >> 16));
      bytes.push_back(static_cast<uint8_t>(px >> 8));
      bytes.push_back(static_cast<uint8_t>(px));
    }
    return XXH3_64bits(bytes.data(), bytes.size());
  };
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  struct Shape {
    int width, height;
    bool doubled;  // graphics-mode pixels: every pixel and every row twice
  };
  for (const Shape s : {Shape{640, 400, true}, Shape{640, 400, false}, Shape{720, 400, false}, Shape{7, 3, true},
                        Shape{5, 1, false}}) {
    Frame f;
    f.width = s.width;
    f.height = s.height;
    f.rgb.resize(static_cast<size_t>(s.width * s.height));
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        const bool copy_row = s.doubled && y % 2 == 1 && y != 201;
        const bool copy_px = s.doubled && x % 2 == 1 && x != 333;
        uint32_t& px = f.rgb[static_cast<size_t>(y * s.width + x)];
        if (copy_row) {
          px = f.rgb[static_cast<size_t>((y - 1) * s.width + x)];
        } else if (copy_px) {
          px = f.rgb[static_cast<size_t>(y * s.width + x - 1)];
        } else {
          px = next() & 0xFFFFFF;
        }
      }
    }
    EXPECT_EQ(f.Hash(), reference(f)) << s.width << "x" << s.height;
    // Every vector unit the host has gives the same hash, whatever the length (the packing loops' steps
    // and the hash's long-input loop begin at 16 pixels and 240 bytes).
    for (VectorUnit unit : {VectorUnit::kBaseline, VectorUnit::kAvx2, VectorUnit::kAvx512}) {
      if (unit > WidestVectorUnit()) continue;
      for (size_t n : {f.rgb.size(), size_t{15}, size_t{16}, size_t{79}, size_t{80}, size_t{81}, size_t{333}}) {
        Frame part;
        part.rgb.assign(f.rgb.begin(), f.rgb.begin() + static_cast<std::ptrdiff_t>(std::min(n, f.rgb.size())));
        part.width = static_cast<int>(part.rgb.size());
        part.height = 1;
        ASSERT_EQ(HashRgb(part.rgb.data(), part.rgb.size(), unit), reference(part))
            << static_cast<int>(unit) << " " << part.rgb.size();
      }
      // Row by row, the copied rows said to be copies (and a row wider than the hasher's buffer).
      RowHasher rows(unit);
      for (int y = 0; y < s.height; ++y) {
        const bool copy = s.doubled && y % 2 == 1 && y != 201;
        rows.Row(f.rgb.data() + static_cast<size_t>(y * s.width), static_cast<size_t>(s.width), copy);
      }
      EXPECT_EQ(rows.rows(), static_cast<size_t>(s.height));
      EXPECT_EQ(rows.Digest(), reference(f)) << static_cast<int>(unit) << " " << s.width << "x" << s.height;
      Frame wide;
      wide.rgb.assign(f.rgb.begin(), f.rgb.begin() + std::min<std::ptrdiff_t>(3 * 1000, std::ssize(f.rgb)));
      rows.Reset();
      for (size_t at = 0; at < wide.rgb.size(); at += 1000) {
        rows.Row(wide.rgb.data() + at, std::min<size_t>(1000, wide.rgb.size() - at), false);
      }
      EXPECT_EQ(rows.Digest(), reference(wide)) << static_cast<int>(unit) << " rows of 1000";
    }
  }
}

}  // namespace
}  // namespace pc::vga
