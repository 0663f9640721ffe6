#include "dawnsight/gfx/vga.h"

#include "dawnsight/gfx/cost.h"
#include "dawnsight/wrap.h"
#include "platform/vga/ports.h"
#include "platform/vga/register_calls.h"

namespace dawnsight {

namespace {

using namespace pc::vga::registers;

void MapMask(pc::Machine& m, u8 mask) { m.Out16(kSeqIndex, Wrap16(kSeqMapMask | (mask << 8))); }

}  // namespace

// clang-format off
const std::array<s8, 320> SineTable{{
    0, 2, 3, 5, 6, 8, 9, 11, 12, 14, 16, 17, 19, 20, 22, 23,
    24, 26, 27, 29, 30, 32, 33, 34, 36, 37, 38, 39, 41, 42, 43, 44,
    45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 56, 57, 58, 59,
    59, 60, 60, 61, 61, 62, 62, 62, 63, 63, 63, 64, 64, 64, 64, 64,
    64, 64, 64, 64, 64, 64, 63, 63, 63, 62, 62, 62, 61, 61, 60, 60,
    59, 59, 58, 57, 56, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46,
    45, 44, 43, 42, 41, 39, 38, 37, 36, 34, 33, 32, 30, 29, 27, 26,
    24, 23, 22, 20, 19, 17, 16, 14, 12, 11, 9, 8, 6, 5, 3, 2,
    0, -2, -3, -5, -6, -8, -9, -11, -12, -14, -16, -17, -19, -20, -22, -23,
    -24, -26, -27, -29, -30, -32, -33, -34, -36, -37, -38, -39, -41, -42, -43, -44,
    -45, -46, -47, -48, -49, -50, -51, -52, -53, -54, -55, -56, -56, -57, -58, -59,
    -59, -60, -60, -61, -61, -62, -62, -62, -63, -63, -63, -64, -64, -64, -64, -64,
    -64, -64, -64, -64, -64, -64, -63, -63, -63, -62, -62, -62, -61, -61, -60, -60,
    -59, -59, -58, -57, -56, -56, -55, -54, -53, -52, -51, -50, -49, -48, -47, -46,
    -45, -44, -43, -42, -41, -39, -38, -37, -36, -34, -33, -32, -30, -29, -27, -26,
    -24, -23, -22, -20, -19, -17, -16, -14, -12, -11, -9, -8, -6, -5, -3, -2,
    0, 2, 3, 5, 6, 8, 9, 11, 12, 14, 16, 17, 19, 20, 22, 23,
    24, 26, 27, 29, 30, 32, 33, 34, 36, 37, 38, 39, 41, 42, 43, 44,
    45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 56, 57, 58, 59,
    59, 60, 60, 61, 61, 62, 62, 62, 63, 63, 63, 64, 64, 64, 64, 64,
}};
// clang-format on

void VgaLayer::WaitVRetrace() { pc::vga::WaitVerticalRetrace(machine); }

void VgaLayer::WaitHRetrace() { pc::vga::WaitDisplayDisabled(machine); }

void VgaLayer::WaitFrames(u16 n) {
  u16 count = n;
  do {
    WaitVRetrace();
  } while (--count != 0);
}

void VgaLayer::ScreenOff() {
  pc::Regs r;
  r.ax = 0x1201;
  r.bx = 0x0036;
  machine.Int(0x10, r);
}

void VgaLayer::ScreenOn() {
  pc::Regs r;
  r.ax = 0x1200;
  r.bx = 0x0036;
  machine.Int(0x10, r);
}

void VgaLayer::SetGraphMode(u8 kind) {
  if (kind == 0) {
    SetMode13h();
  } else if (kind == 1) {
    SetUnchained();
  }
}

void VgaLayer::SetMode13h() {
  pc::Regs r;
  r.ax = 0x0013;
  machine.Int(0x10, r);
}

void VgaLayer::SetUnchained() {
  SetMode13h();
  // Sequencer Memory Mode: Chain-4 off.
  machine.Out(kSeqIndex, kSeqMemoryMode);
  const u8 memory_mode = machine.In(kSeqData);
  machine.Out(kSeqData, Wrap8(memory_mode & ~0x08));
  // CRTC Underline Location: doubleword addressing off.
  CrtcWrite(machine, kCrtcUnderlineLocation, Wrap8(CrtcRead(machine, kCrtcUnderlineLocation) & ~0x40));
  // CRTC Mode Control: byte addressing.
  CrtcWrite(machine, kCrtcModeControl, Wrap8(CrtcRead(machine, kCrtcModeControl) | 0x40));
  RowBytes = 80;
}

void VgaLayer::SetVirtualWidth(u16 width) {
  CrtcWrite(machine, kCrtcOffset, Wrap8((width / 8) & 0xFF));
  RowBytes = Wrap16(width / 4);
}

void VgaLayer::SetPixelHeight(u8 lines) { CrtcWrite(machine, kCrtcMaxScanLine, Wrap8(lines - 1)); }

void VgaLayer::ClearPage(u16 page, u8 colour) {
  MapMask(machine, 0x0F);
  const u16 start = Wrap16(page * kPageBytes);
  machine.Cycles(cost::kCallOverhead);
  for (u16 row = 0; row < kPageBytes / 80; ++row) {
    machine.Cycles(80 / 2 * cost::kRepMovswPerWord);
    machine.FillSpan(kVideoMem, Wrap16(start + row * 80), pc::Row(80), colour);
  }
}

void VgaLayer::SetStartAddress(u16 start) {
  machine.Out16(kCrtcIndex, Wrap16(kCrtcStartAddressHigh | (start & 0xFF00)));
  machine.Out16(kCrtcIndex, Wrap16(kCrtcStartAddressLow | ((start & 0x00FF) << 8)));
}

void VgaLayer::ShowPage(u16 page) { SetStartAddress(Wrap16(page * kPageBytes)); }

void VgaLayer::LatchCopyOn() {
  MapMask(machine, 0x0F);
  machine.Out16(kGcIndex, Wrap16(kGcMode | 0x4100));  // write mode 1, 256-colour shift
}

void VgaLayer::LatchCopyOff() {
  MapMask(machine, 0x0F);
  machine.Out16(kGcIndex, Wrap16(kGcMode | 0x4000));  // write mode 0
}

void VgaLayer::CopyPage(u16 source, u16 target) {
  LatchCopyOn();
  const u16 from = Wrap16(source * kPageBytes);
  const u16 to = Wrap16(target * kPageBytes);
  for (u16 row = 0; row < kPageBytes / 80; ++row) {
    machine.Cycles(80 * cost::kRepMovsbPerByte);
    machine.CopySpan(kVideoMem, Wrap16(from + row * 80), Wrap16(to + row * 80), 80);
  }
  LatchCopyOff();
}

void VgaLayer::MirrorRows(u16 row, u16 count, u16 step, u16 page) {
  LatchCopyOn();
  const u16 base = Wrap16(page * kPageBytes);
  u16 src = Wrap16(base + row * RowBytes);
  u16 dst = Wrap16(base + row * RowBytes + 80);
  u16 k = count;
  do {
    machine.Cycles(cost::kRowSetup + 80 * cost::kRepMovsbPerByte);
    machine.CopySpan(kVideoMem, src, dst, 80);
    src = Wrap16(src - step * RowBytes);
    dst = Wrap16(dst + 80);
  } while (--k != 0);
  LatchCopyOff();
}

void VgaLayer::SetSplitLine(u16 line) {
  CrtcWrite(machine, kCrtcLineCompare, Wrap8(line & 0xFF));
  u8 overflow = CrtcRead(machine, kCrtcOverflow);
  overflow = Wrap8((line & 0x100) ? (overflow | 0x10) : (overflow & ~0x10));
  CrtcWrite(machine, kCrtcOverflow, overflow);
  u8 max_scan = CrtcRead(machine, kCrtcMaxScanLine);
  max_scan = Wrap8((line & 0x200) ? (max_scan | 0x40) : (max_scan & ~0x40));
  CrtcWrite(machine, kCrtcMaxScanLine, max_scan);
  // Attribute Mode Control: pixel panning compatibility (the part below the split is not panned).
  machine.In(kInputStatus1);
  machine.Out(kAttrIndex, kAttrModeControl);
  const u8 mode = machine.In(kAttrRead);
  machine.Out(kAttrIndex, Wrap8(mode | 0x20));
  machine.Out(kAttrIndex, kAttrPaletteSource);
}

void VgaLayer::CopySineTable() {
  u8* work_a = machine.Ram(kWorkA);
  for (u16 i = 0; i < SineTable.size(); ++i) work_a[kSineCopy + i] = Wrap8(SineTable[i]);
  machine.Cycles(cost::kCallOverhead + SineTable.size() / 2 * cost::kRepMovswPerWord);
  machine.ChargeRamBytes(2 * SineTable.size());
}

u16 VgaLayer::NextRandom() {
  RandSeed = Wrap16(RandSeed * 37125u + 5u);
  machine.Cycles(cost::kCallOverhead);
  return RandSeed;
}

}  // namespace dawnsight
