#include "dawnsight/gfx/blit.h"
#include "gfx_fixture.h"

#include <functional>

namespace dawnsight::testing {
namespace {

class BlitTest : public GfxTest {
 protected:
  BlitTest() {
    gfx().vga.SetMode13h();
    gfx().vga.CopySineTable();
  }
  // A picture whose pixel (x, y) is (x + 3y) mod 256, over the whole segment.
  void FillPattern(uint8_t* buf) {
    for (uint32_t i = 0; i < 65536; ++i) buf[i] = static_cast<uint8_t>(i % 320 + 3 * (i / 320));
  }
  Blits& blits() { return gfx().blits; }
};

TEST_F(BlitTest, SegmentArithmetic) {
  for (uint32_t i = 0; i < 65536; ++i) WorkB()[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> before(WorkB(), WorkB() + 65536);
  blits().AddSegment(kWorkB, 0x40);
  EXPECT_EQ(WorkB()[65535], static_cast<uint8_t>(before[65535] + 0x40));
  blits().SubSegment(kWorkB, 0x40);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), WorkB()));
  WorkB()[0] = 255;
  WorkB()[1] = 3;
  WorkB()[65535] = 200;
  blits().QuarterAddSegment(kWorkB, 0);
  EXPECT_EQ(WorkB()[0], 63);
  EXPECT_EQ(WorkB()[1], 0);
  EXPECT_EQ(WorkB()[65535], 50);
  blits().QuarterAddSegment(kWorkB, 250);
  EXPECT_EQ(WorkB()[0], static_cast<uint8_t>(15 + 250));
}

TEST_F(BlitTest, AverageToScreen) {
  FillPattern(WorkA());
  WorkA()[5] = 7;
  blits().AverageToScreen(0, 0, 0, 0, 0, 160, 1, kWorkA);  // a region with itself: low bit cleared
  EXPECT_EQ(Video(5), 6);
  EXPECT_EQ(Video(6), 6);
  EXPECT_EQ(Video(319), 62);  // 319 mod 256 = 63
  // Two regions, and rows past row 199 repeat the source from row 199, column 0.
  blits().AverageToScreen(10, 195, 20, 190, 1000, 2, 8, kWorkA);
  for (int r = 0; r < 8; ++r) {
    const int r1 = std::min(195 + r, 199), r2 = std::min(190 + r, 199);
    const int x1 = 195 + r >= 199 ? 0 : 10, x2 = 190 + r >= 199 ? 0 : 20;
    for (int i = 0; i < 4; ++i) {
      const uint8_t p1 = WorkA()[r1 * 320 + x1 + i], p2 = WorkA()[r2 * 320 + x2 + i];
      ASSERT_EQ(Video(static_cast<uint16_t>(1000 + r * 320 + i)), p1 / 2 + p2 / 2) << r << "," << i;
    }
  }
}

TEST_F(BlitTest, BlendToScreenWeights) {
  FillPattern(WorkA());
  WorkA()[0] = 255;
  WorkA()[320] = 0;
  struct Case {
    uint16_t weight;
    uint8_t want;  // pixel 0: 255 from region 1 against 0 from region 2
  };
  for (const Case c : {Case{64, 255}, Case{0, 0}, Case{32, 127}, Case{16, 63}}) {
    blits().BlendToScreen(0, 0, 0, 1, 4, 1, c.weight, 0, kWorkA);
    EXPECT_EQ(Video(0), c.want) << c.weight;
  }
  blits().BlendToScreen(50, 20, 60, 30, 100, 3, 64, 2000, kWorkA);
  EXPECT_EQ(Video(2000 + 320 * 2 + 99), WorkA()[22 * 320 + 149]);
  blits().BlendToScreen(50, 20, 60, 30, 100, 3, 0, 2000, kWorkA);
  EXPECT_EQ(Video(2000 + 320 * 2 + 99), WorkA()[32 * 320 + 159]);
  // The tables stand in the source buffer's tail even when no pixel is drawn from them.
  EXPECT_EQ(WorkA()[0xFA00 + 2 * 200], 0);
  EXPECT_EQ(WorkA()[0xFC00 + 2 * 3] | WorkA()[0xFC00 + 2 * 3 + 1] << 8, 3 * 64);
}

TEST_F(BlitTest, MosaicToScreen) {
  FillPattern(WorkA());
  for (uint32_t i = 0; i < 64000; ++i) m().Poke(kVideoMem, static_cast<uint16_t>(i), 0xEE);
  // Block 1 copies the region and writes one zero byte after each row; the rows below are cleared.
  blits().MosaicToScreen(5, 6, 10, 100, 20, 99, 1, kWorkA);
  EXPECT_EQ(Video(100 * 320 + 10), WorkA()[6 * 320 + 5]);
  EXPECT_EQ(Video(198 * 320 + 29), WorkA()[104 * 320 + 24]);
  EXPECT_EQ(Video(100 * 320 + 30), 0);
  EXPECT_EQ(Video(100 * 320 + 31), 0xEE);
  for (int x = 0; x < 320; ++x) ASSERT_EQ(Video(static_cast<uint16_t>(199 * 320 + x)), 0) << x;
  EXPECT_EQ(Video(99 * 320), 0xEE);

  // Blocks of 4: each shows its top-left source pixel; whole blocks until the width is reached.
  blits().MosaicToScreen(0, 0, 0, 0, 10, 8, 4, kWorkA);
  EXPECT_EQ(Video(0), WorkA()[0]);
  EXPECT_EQ(Video(3 * 320 + 3), WorkA()[0]);
  EXPECT_EQ(Video(4 * 320 + 4), WorkA()[4 * 320 + 4]);
  EXPECT_EQ(Video(11), WorkA()[8]);   // the third block covers columns 8..11
  EXPECT_EQ(Video(12), 0);            // then block zero bytes
  EXPECT_EQ(Video(15), 0);
  EXPECT_EQ(Video(8 * 320 + 100), 0); // rows 8..199 cleared

  // A final clear of 0 or fewer rows clears nothing.
  for (uint32_t i = 0; i < 64000; ++i) m().Poke(kVideoMem, static_cast<uint16_t>(i), 0xEE);
  blits().MosaicToScreen(0, 0, 0, 190, 10, 10, 1, kWorkA);
  blits().MosaicToScreen(0, 0, 0, 195, 10, 10, 1, kWorkA);
  EXPECT_EQ(Video(0), 0xEE);
  EXPECT_EQ(Video(189 * 320 + 100), 0xEE);
}

TEST_F(BlitTest, RotoZoomQuarterTurn) {
  FillPattern(WorkB());
  std::fill_n(WorkA(), 64000, 0);
  gfx().vga.CopySineTable();
  blits().RotoZoom(10, 20, 64, 32, 0, 256, kWorkB, kWorkA);
  // Angle 0, scale 256: v steps one texel per pixel (right to left), u one texel per row.
  const int v0 = (-32 >> 2) * 256 >> 8;  // -8: the start row of the texture
  for (int r = 0; r < 32; ++r) {
    for (int i = 0; i < 64; ++i) {
      const int tx = r & 0xFF;
      const int ty = (v0 + i + 1) & 0xFF;
      ASSERT_EQ(WorkA()[(20 + r) * 320 + 10 + 63 - i], WorkB()[(ty * 320 + tx) & 0xFFFF]) << r << "," << i;
    }
  }
  EXPECT_EQ(WorkA()[20 * 320 + 9], 0);
  EXPECT_EQ(WorkA()[20 * 320 + 74], 0);
}

TEST_F(BlitTest, SineWarpWithZeroPhasesShiftsBy16) {
  FillPattern(WorkB());
  blits().SineWarpToScreen(0, 2, 0, 0, 2, 0, kWorkB);
  EXPECT_EQ(Video(0), WorkB()[16 * 320 + 16]);
  EXPECT_EQ(Video(199 * 320 + 319), WorkB()[(215 * 320 + 335) & 0xFFFF]);
  // A phase of 64 (sine 64) shifts by 32.
  blits().SineWarpToScreen(64, 2, 0, 64, 2, 0, kWorkB);
  EXPECT_EQ(Video(0), WorkB()[32 * 320 + 32]);
}

TEST_F(BlitTest, ZoomBlitBlocks) {
  FillPattern(WorkB());
  ZoomBlit(m(), 640, 0, 0, kWorkB, kVideoMem);
  // Width 640 and more: every 2x2 block one source pixel.
  for (uint16_t d : {0, 100 * 320 + 50}) {
    const uint8_t v = Video(d);
    EXPECT_EQ(Video(d + 1), v);
    EXPECT_EQ(Video(d + 320), v);
    EXPECT_EQ(Video(d + 321), v);
  }
  EXPECT_EQ(Video(100 * 320 + 50), WorkB()[50 * 320 + 25]);
  // Width 322 copies 2x2 blocks of the source unscaled at positions that follow the zoom.
  ZoomBlit(m(), 322, 3, 4, kWorkB, kVideoMem);
  EXPECT_EQ(Video(0), WorkB()[4 * 320 + 3]);
  EXPECT_EQ(Video(321), WorkB()[5 * 320 + 4]);
  const uint16_t step = 40960 / 322;
  const uint16_t row = static_cast<uint16_t>(step * 100) / 128 + 4;
  const uint16_t col = static_cast<uint16_t>(50 * 2 * step) / 128 + 3;
  EXPECT_EQ(Video(100 * 320 + 100), WorkB()[row * 320 + col]);
  EXPECT_EQ(Video(101 * 320 + 101), WorkB()[(row + 1) * 320 + col + 1]);
}

// ZoomInSequence with limit 450 draws 23 frames (sizes 322, 328, ..., 454); each ZoomBlit takes the same time.
TEST_F(BlitTest, ZoomSequenceSizes) {
  FillPattern(WorkB());
  const pc::Picos t0 = m().Now();
  ZoomBlit(m(), 454, 0, 0, kWorkB, kVideoMem);
  const pc::Picos one = m().Now() - t0;
  const pc::Picos t1 = m().Now();
  blits().ZoomInSequence(20, 10, 450, kWorkB);
  const double frames = static_cast<double>(m().Now() - t1) / static_cast<double>(one);
  EXPECT_NEAR(frames, 23.0, 0.01);
  // The last frame is size 454 with offsets (23*20/10, 23*10/10).
  std::vector<uint8_t> seq(64000);
  for (uint32_t i = 0; i < 64000; ++i) seq[i] = Video(static_cast<uint16_t>(i));
  ZoomBlit(m(), 454, 46, 23, kWorkB, kVideoMem);
  for (uint32_t i = 0; i < 64000; i += 97) ASSERT_EQ(Video(static_cast<uint16_t>(i)), seq[i]) << i;
  const pc::Picos t2 = m().Now();
  blits().ZoomOutSequence(20, 10, 317, kWorkB);  // 317 div 6 = 52: nothing
  EXPECT_EQ(m().Now(), t2);
}

// A kernel whose source is its target reads, pixel by pixel, what it has stored before: in a work buffer
// it gives the bytes it gives in video memory (mode 13h, whose 64 KB are stored byte by byte), with the
// machine's video spans on and off, and the time does not depend on the buffer. A kernel between two
// buffers gives the same bytes into either.
TEST_F(BlitTest, KernelsWithinOneBufferGoInTheirByteOrder) {
  gfx().vga.CopySineTable();
  std::vector<uint8_t> texture(65536);
  for (uint32_t i = 0; i < 65536; ++i) texture[i] = static_cast<uint8_t>(i * 7 + i / 320 * 3);
  struct Case {
    const char* name;
    uint16_t work;  // the work buffer the kernel runs within
    std::function<void(uint16_t seg)> run;
  };
  const Case cases[] = {
      {"RotoZoom of WorkB onto WorkB", kWorkB,
       [this](uint16_t seg) { blits().RotoZoom(0, 0, 320, 200, 37, 300, seg, seg); }},
      {"RotoZoomClipped of WorkB onto WorkB", kWorkB,
       [this](uint16_t seg) { kernels().RotoZoomClipped(0, 0, 320, 200, 200, 180, seg, seg); }},
      {"ZoomBlit of WorkA onto WorkA", kWorkA, [this](uint16_t seg) { ZoomBlit(m(), 400, 5, 3, seg, seg); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> in_video[2];
    pc::Picos video_time = 0;
    for (int spans = 0; spans < 2; ++spans) {
      m().SetVideoSpans(spans == 1);
      for (uint32_t i = 0; i < 65536; ++i) m().Poke(kVideoMem, static_cast<uint16_t>(i), texture[i]);
      const pc::Picos t0 = m().Now();
      c.run(kVideoMem);
      video_time = m().Now() - t0;
      for (uint32_t i = 0; i < 65536; ++i) in_video[spans].push_back(Video(static_cast<uint16_t>(i)));
    }
    m().SetVideoSpans(true);
    EXPECT_EQ(in_video[0], in_video[1]) << c.name;
    uint8_t* work = m().Ram(c.work);
    std::copy(texture.begin(), texture.end(), work);
    c.run(c.work);
    size_t differ = 0;
    for (uint32_t i = 0; i < 65536; ++i) differ += work[i] != in_video[0][i];
    EXPECT_EQ(differ, 0u) << c.name;
    EXPECT_GT(video_time, 0) << c.name;
  }
  // Between two buffers (the batched rows): the same bytes into a work buffer as into video memory.
  std::copy(texture.begin(), texture.end(), WorkB());
  std::fill_n(WorkA(), 65536, 0);
  for (uint32_t i = 0; i < 65536; ++i) m().Poke(kVideoMem, static_cast<uint16_t>(i), 0);
  blits().RotoZoom(0, 0, 320, 200, 37, 300, kWorkB, kWorkA);
  blits().RotoZoom(0, 0, 320, 200, 37, 300, kWorkB, kVideoMem);
  ZoomBlit(m(), 400, 5, 3, kWorkB, kWorkA);
  ZoomBlit(m(), 400, 5, 3, kWorkB, kVideoMem);
  for (uint32_t i = 0; i < 64000; ++i) ASSERT_EQ(WorkA()[i], Video(static_cast<uint16_t>(i))) << i;
}

}  // namespace
}  // namespace dawnsight::testing
