// Video memory through spans against the byte path: the same frames, the same time.
//
// Each scene draws without waiting for the display, so that its stores run into the scan-out (tearing);
// a 1000 Hz timer stores into video memory from its handler. A span that were split at the wrong byte,
// that charged the wrong time or stored the wrong bytes would change a frame or the end time.
#include "kernel_scenes.h"
#include "platform/vga/ports.h"
#include "tests/support/frame_record.h"

namespace dawnsight::testing {
namespace {

using pc::testing::ExpectSameThroughBothPaths;

pc::MachineConfig On(pc::CpuClass cpu) {
  pc::MachineConfig c;
  c.cpu = cpu;
  return c;
}

// Spans of every shape and register case straight through the machine: rows up and down, columns,
// tiles, fills, words, the 64 KB wrap, per-row charges, reads written back where they show, latch and
// plain copies, a partial map mask, write mode 2, odd/even text memory and the B800h window.
void RawSpanScene(pc::Machine& m) {
  Gfx gfx(m);
  gfx.vga.SetMode13h();
  StartStoringTimer(m);
  uint8_t data[4096];
  for (int i = 0; i < 4096; ++i) data[i] = static_cast<uint8_t>(i * 13 + i / 7);
  for (uint16_t round = 0; round < 40; ++round) {
    const uint16_t at = static_cast<uint16_t>(round * 1601);
    m.WriteSpan(kVideoMem, at, pc::Row(3000), data + round);
    m.WriteSpan(kVideoMem, static_cast<uint16_t>(at + 319), pc::RowDown(1000), data + 2 * round);
    m.WriteSpan(kVideoMem, static_cast<uint16_t>(at + 7), pc::SpanShape{1, 180, 320}, data);
    m.WriteSpan(kVideoMem, static_cast<uint16_t>(at + 11), pc::SpanShape{2, 2, 320, 150, 2}, data + round);
    m.WriteSpan(kVideoMem, static_cast<uint16_t>(at + 13), pc::SpanShape{2, 190, 320}, data + 3 * round);
    const pc::RowCharges charges{m.CyclesTime(9 + round), m.RamBytesTime(1), 2};
    m.FillSpan(kVideoMem, static_cast<uint16_t>(at + 640), pc::SpanShape{8, 40, 8}, static_cast<uint8_t>(round), charges);
    m.WriteSpan(kVideoMem, static_cast<uint16_t>(at + 960), pc::SpanShape{1, 320, 1}, data, {m.CyclesTime(3), 0, 1});
    m.FillWords(kVideoMem, 0xFF00, static_cast<uint16_t>(0x0102 * round), 700);  // across the wrap
    uint8_t back[600];
    m.ReadSpan(kVideoMem, static_cast<uint16_t>(at + 100), pc::SpanShape{3, 200, 320}, back);
    m.WriteSpan(kVideoMem, static_cast<uint16_t>(32000 + round * 3), pc::Row(600), back);
    m.CopySpan(kVideoMem, at, static_cast<uint16_t>(at + 32000), 2000);
    m.Out16(pc::vga::kSeqIndex, 0x0502);  // planes 0 and 2 only
    m.WriteSpan(kVideoMem, static_cast<uint16_t>(at + 5), pc::Row(900), data + 5);
    m.Out16(pc::vga::kSeqIndex, 0x0F02);
    m.Out16(pc::vga::kGcIndex, 0x0205);  // write mode 2
    m.FillSpan(kVideoMem, static_cast<uint16_t>(at + 1500), pc::Row(700), static_cast<uint8_t>(round + 3));
    m.Out16(pc::vga::kGcIndex, 0x4005);
  }
  // Unchained: all planes, some planes, the latch copy.
  gfx.vga.SetUnchained();
  for (uint16_t round = 0; round < 20; ++round) {
    m.Out16(pc::vga::kSeqIndex, round & 1 ? 0x0F02 : 0x0902);
    m.WriteSpan(kVideoMem, static_cast<uint16_t>(round * 3100), pc::SpanShape{40, 60, 80}, data + round);
    gfx.vga.LatchCopyOn();
    m.CopySpan(kVideoMem, static_cast<uint16_t>(round * 800), static_cast<uint16_t>(16000 + round * 800), 4000);
    gfx.vga.LatchCopyOff();
  }
  // Text mode: odd/even stores of characters and attributes, and the segment that ends in ROM.
  pc::Regs r;
  r.ax = 0x0003;
  m.Int(0x10, r);
  for (uint16_t round = 0; round < 30; ++round) {
    m.FillWords(0xB800, static_cast<uint16_t>(round * 160), static_cast<uint16_t>(0x1E41 + round), 900);
    m.WriteSpan(0xB800, static_cast<uint16_t>(0x7F00 + round), pc::Row(4000), data);
    m.WriteSpan(0xBC00, static_cast<uint16_t>(round * 200), pc::Row(2000), data + round);
  }
  gfx.vga.WaitFrames(2);
}

TEST(SpanPath, KernelsInMode13h) {
  ExpectSameThroughBothPaths(On(pc::CpuClass::k80486), LinearKernelScene);
  ExpectSameThroughBothPaths(On(pc::CpuClass::k8088), LinearKernelScene);
}

TEST(SpanPath, KernelsInTheUnchainedMode) {
  ExpectSameThroughBothPaths(On(pc::CpuClass::k80486), UnchainedScene);
  ExpectSameThroughBothPaths(On(pc::CpuClass::kPentium), UnchainedScene);
}

TEST(SpanPath, EveryShapeAndRegisterCase) {
  ExpectSameThroughBothPaths(On(pc::CpuClass::k80486), RawSpanScene);
  ExpectSameThroughBothPaths(On(pc::CpuClass::k80286), RawSpanScene);
}

}  // namespace
}  // namespace dawnsight::testing
