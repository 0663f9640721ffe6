/*
 * Checks the VGA layer against the emulated machine: each test calls the layer and then reads the
 * result back from the card's registers, video memory, clock or work buffer. Registers are reached
 * by writing an index port before the data port, so Crtc and PlaneByte leave an index or a
 * selected read plane behind them. Tests of paged or planar calls set the mode first, because the
 * same offsets mean something else in mode 13h.
 */
#include "gfx_fixture.h"

#include "platform/clock.h"
#include "platform/vga/ports.h"
#include "platform/vga/vga.h"

namespace dawnsight::testing {
namespace {

using VgaLayerTest = GfxTest;

// Each call sets its own index, so two calls in one expression may run in either order.
uint8_t Crtc(pc::Machine& m, uint8_t index) {
  m.Out(pc::vga::kCrtcIndex, index);
  return m.In(pc::vga::kCrtcData);
}

TEST_F(VgaLayerTest, NextRandomFromZeroSeed) {
  const uint16_t expected[] = {5, 54558, 10139, 37132, 41281, 63306};
  // Each call moves the generator on, so the values hold for a fresh fixture in this order.
  for (uint16_t e : expected) EXPECT_EQ(gfx().vga.NextRandom(), e);
}

TEST_F(VgaLayerTest, WaitFramesCountsRetraces) {
  // Lines the clock up with a retrace first, so that the count starts at a frame's fixed point.
  gfx().vga.WaitVRetrace();
  const int64_t f0 = m().FrameNumber();
  gfx().vga.WaitFrames(3);
  EXPECT_EQ(m().FrameNumber() - f0, 3);
  // A count of 0 waits 65536 frames, as a 16-bit counter does that is decremented before it is
  // tested.
  gfx().vga.WaitFrames(0);
  EXPECT_EQ(m().FrameNumber() - f0, 3 + 65536);
}

TEST_F(VgaLayerTest, WaitHRetraceReturnsOncePerScanLine) {
  gfx().vga.WaitHRetrace();
  const int64_t l0 = pc::LineAt(m().Now());
  // A call made while the retrace still lasts must wait for the next one; otherwise the loop would
  // cover fewer than 100 lines.
  for (int i = 0; i < 100; ++i) gfx().vga.WaitHRetrace();
  EXPECT_EQ(pc::LineAt(m().Now()) - l0, 100);
}

TEST_F(VgaLayerTest, SetGraphModeKinds) {
  gfx().vga.SetGraphMode(0);
  EXPECT_EQ(m().vga().CurrentMode(), pc::vga::DisplayMode::kMode13h);
  EXPECT_EQ(gfx().vga.RowBytes, 0);
  gfx().vga.SetGraphMode(1);
  EXPECT_EQ(m().vga().CurrentMode(), pc::vga::DisplayMode::kUnchained);
  EXPECT_EQ(gfx().vga.RowBytes, 80);
  // Memory mode 06h has chain-4 off; CRTC 14h and 17h then switch from doubleword to byte
  // addressing.
  m().Out(pc::vga::kSeqIndex, 0x04);
  EXPECT_EQ(m().In(pc::vga::kSeqData), 0x06);
  EXPECT_EQ(Crtc(m(), 0x14), 0x00);
  EXPECT_EQ(Crtc(m(), 0x17), 0xE3);
  // Any other kind leaves the mode alone.
  gfx().vga.SetGraphMode(2);
  EXPECT_EQ(m().vga().CurrentMode(), pc::vga::DisplayMode::kUnchained);
}

TEST_F(VgaLayerTest, ScreenOffAndOn) {
  gfx().vga.SetMode13h();
  gfx().vga.ScreenOff();
  EXPECT_EQ(m().vga().CurrentMode(), pc::vga::DisplayMode::kOff);
  gfx().vga.ScreenOn();
  EXPECT_EQ(m().vga().CurrentMode(), pc::vga::DisplayMode::kMode13h);
}

TEST_F(VgaLayerTest, ClearPageCoversTheLinearScreenInFourCalls) {
  gfx().vga.SetMode13h();
  // One byte behind the visible picture; four pages of 16000 bytes must stop just before it.
  m().Poke(kVideoMem, 64000, 0x55);
  for (uint16_t p = 0; p < 4; ++p) gfx().vga.ClearPage(p, static_cast<uint8_t>(p + 1));
  EXPECT_EQ(Video(0), 1);
  EXPECT_EQ(Video(15999), 1);
  EXPECT_EQ(Video(16000), 2);
  EXPECT_EQ(Video(63999), 4);
  EXPECT_EQ(Video(64000), 0x55);
}

TEST_F(VgaLayerTest, ShowPageAndSplitLineRegisters) {
  gfx().vga.SetUnchained();
  gfx().vga.ShowPage(2);
  EXPECT_EQ(Crtc(m(), 0x0C) << 8 | Crtc(m(), 0x0D), 32000);
  // The split line has ten bits in three registers: the low eight in 18h, bit 8 in bit 4 of 07h
  // and bit 9 in bit 6 of 09h.
  gfx().vga.SetSplitLine(0x3FF);
  EXPECT_EQ(Crtc(m(), 0x18), 0xFF);
  EXPECT_TRUE(Crtc(m(), 0x07) & 0x10);
  EXPECT_TRUE(Crtc(m(), 0x09) & 0x40);
  // Reading this port resets the attribute controller's flip-flop, so the next write is taken as
  // an index and not as data.
  m().In(pc::vga::kInputStatus1);
  m().Out(pc::vga::kAttrIndex, 0x30);  // index 10h with the display kept on
  EXPECT_TRUE(m().In(pc::vga::kAttrRead) & 0x20);
  // SetPixelHeight writes the whole register: line-compare bit 9 goes.
  gfx().vga.SetPixelHeight(2);
  EXPECT_EQ(Crtc(m(), 0x09), 0x01);
}

TEST_F(VgaLayerTest, SetVirtualWidth) {
  gfx().vga.SetUnchained();
  gfx().vga.SetVirtualWidth(640);
  // The offset register counts in units of 8 pixels here, 640 / 8 = 80, while RowBytes counts
  // bytes of 4 pixels, 640 / 4 = 160.
  EXPECT_EQ(Crtc(m(), 0x13), 80);
  EXPECT_EQ(gfx().vga.RowBytes, 160);
}

// Plane bytes of an unchained page, read back through Read Map Select.
uint8_t PlaneByte(pc::Machine& m, uint8_t plane, uint16_t off) {
  m.Out16(pc::vga::kGcIndex, static_cast<uint16_t>(0x04 | (plane << 8)));
  return m.Peek(kVideoMem, off);
}

TEST_F(VgaLayerTest, CopyPageAndMirrorRowsMoveAllFourPlanes) {
  gfx().vga.SetUnchained();
  for (uint8_t plane = 0; plane < 4; ++plane) {
    // The map mask lets one plane through: plane 2 gives 0402h. The values differ by plane, so a
    // copy that mixed planes would show.
    m().Out16(pc::vga::kSeqIndex, static_cast<uint16_t>(0x02 | ((1 << plane) << 8)));
    for (uint16_t row = 0; row < 200; ++row) {
      m().Poke(kVideoMem, static_cast<uint16_t>(row * 80 + 7), static_cast<uint8_t>(row + plane));
    }
  }
  gfx().vga.CopyPage(0, 3);
  for (uint8_t plane = 0; plane < 4; ++plane) {
    EXPECT_EQ(PlaneByte(m(), plane, 48000 + 10 * 80 + 7), 10 + plane);
  }
  // Rows 152 to 191 take every third row going up from 151: row 152 shows 151, row 153 shows 148,
  // and the last shows 151 - 3 * 39 = 34.
  gfx().vga.MirrorRows(151, 40, 3, 0);
  for (uint16_t k = 0; k < 40; ++k) {
    for (uint8_t plane = 0; plane < 4; ++plane) {
      ASSERT_EQ(PlaneByte(m(), plane, static_cast<uint16_t>((152 + k) * 80 + 7)), 151 - 3 * k + plane) << k;
    }
  }
  EXPECT_EQ(PlaneByte(m(), 1, 192 * 80 + 7), 192 + 1);  // row 192 untouched
  // Write mode 0 again afterwards.
  m().Out(pc::vga::kGcIndex, 0x05);
  // Bits 0 and 1 are the write mode. Left at mode 1, later stores would write the latches instead
  // of their own byte; bit 6 keeps the 256-colour shift.
  EXPECT_EQ(m().In(pc::vga::kGcData), 0x40);
}

TEST_F(VgaLayerTest, CopySineTable) {
  gfx().vga.CopySineTable();
  EXPECT_EQ(static_cast<int8_t>(WorkA()[kSineCopy + 0]), 0);
  EXPECT_EQ(static_cast<int8_t>(WorkA()[kSineCopy + 64]), 64);
  EXPECT_EQ(static_cast<int8_t>(WorkA()[kSineCopy + 192]), -64);
  // 256 steps make a circle with amplitude 64, so step 32 is 45 degrees: 64 * 0.7071 = 45.
  EXPECT_EQ(static_cast<int8_t>(WorkA()[kSineCopy + 32]), 45);
  // The first quarter is repeated at the end, so a cosine read at index + 64 stays in the table:
  // 255 + 64 = 319.
  for (int i = 256; i < 320; ++i) EXPECT_EQ(WorkA()[kSineCopy + i], WorkA()[kSineCopy + i - 256]);
}

}  // namespace
}  // namespace dawnsight::testing
