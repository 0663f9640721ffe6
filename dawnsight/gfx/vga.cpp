#include "dawnsight/gfx/vga.h"

#include "dawnsight/gfx/cost.h"
#include "platform/vga/ports.h"

namespace dawnsight {

namespace {

using pc::vga::kAttrIndex;
using pc::vga::kAttrModeControl;
using pc::vga::kAttrPaletteSource;
using pc::vga::kAttrRead;
using pc::vga::kCrtcData;
using pc::vga::kCrtcIndex;
using pc::vga::kCrtcLineCompare;
using pc::vga::kCrtcMaxScanLine;
using pc::vga::kCrtcModeControl;
using pc::vga::kCrtcOffset;
using pc::vga::kCrtcOverflow;
using pc::vga::kCrtcStartAddressHigh;
using pc::vga::kCrtcStartAddressLow;
using pc::vga::kCrtcUnderlineLocation;
using pc::vga::kDisplayDisabled;
using pc::vga::kGcIndex;
using pc::vga::kGcMode;
using pc::vga::kInputStatus1;
using pc::vga::kSeqData;
using pc::vga::kSeqIndex;
using pc::vga::kSeqMapMask;
using pc::vga::kSeqMemoryMode;
using pc::vga::kVerticalRetrace;

// Reads a CRTC register.
uint8_t CrtcRead(pc::Machine& m, uint8_t index) {
  m.Out(kCrtcIndex, index);
  return m.In(kCrtcData);
}

void CrtcWrite(pc::Machine& m, uint8_t index, uint8_t value) {
  m.Out(kCrtcIndex, index);
  m.Out(kCrtcData, value);
}

void MapMask(pc::Machine& m, uint8_t mask) { m.Out16(kSeqIndex, static_cast<uint16_t>(kSeqMapMask | (mask << 8))); }

}  // namespace

// clang-format off
const std::array<int8_t, 320> SineTable{{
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

void VgaLayer::WaitVRetrace() {
  machine.InUntil(kInputStatus1, kVerticalRetrace, 0);
  machine.InUntil(kInputStatus1, kVerticalRetrace, kVerticalRetrace);
}

void VgaLayer::WaitHRetrace() {
  machine.InUntil(kInputStatus1, kDisplayDisabled, 0);
  machine.InUntil(kInputStatus1, kDisplayDisabled, kDisplayDisabled);
}

void VgaLayer::WaitFrames(uint16_t n) {
  uint16_t count = n;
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

void VgaLayer::SetGraphMode(uint8_t kind) {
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
  const uint8_t memory_mode = machine.In(kSeqData);
  machine.Out(kSeqData, static_cast<uint8_t>(memory_mode & ~0x08));
  // CRTC Underline Location: doubleword addressing off.
  CrtcWrite(machine, kCrtcUnderlineLocation, static_cast<uint8_t>(CrtcRead(machine, kCrtcUnderlineLocation) & ~0x40));
  // CRTC Mode Control: byte addressing.
  CrtcWrite(machine, kCrtcModeControl, static_cast<uint8_t>(CrtcRead(machine, kCrtcModeControl) | 0x40));
  RowBytes = 80;
}

void VgaLayer::SetVirtualWidth(uint16_t width) {
  CrtcWrite(machine, kCrtcOffset, static_cast<uint8_t>((width / 8) & 0xFF));
  RowBytes = static_cast<uint16_t>(width / 4);
}

void VgaLayer::SetPixelHeight(uint8_t lines) { CrtcWrite(machine, kCrtcMaxScanLine, static_cast<uint8_t>(lines - 1)); }

void VgaLayer::ClearPage(uint16_t page, uint8_t colour) {
  MapMask(machine, 0x0F);
  const uint16_t start = static_cast<uint16_t>(page * kPageBytes);
  machine.Cycles(cost::kCallOverhead);
  for (uint16_t row = 0; row < kPageBytes / 80; ++row) {
    machine.Cycles(80 / 2 * cost::kRepMovswPerWord);
    machine.FillSpan(kVideoMem, static_cast<uint16_t>(start + row * 80), pc::Row(80), colour);
  }
}

void VgaLayer::SetStartAddress(uint16_t start) {
  machine.Out16(kCrtcIndex, static_cast<uint16_t>(kCrtcStartAddressHigh | (start & 0xFF00)));
  machine.Out16(kCrtcIndex, static_cast<uint16_t>(kCrtcStartAddressLow | ((start & 0x00FF) << 8)));
}

void VgaLayer::ShowPage(uint16_t page) { SetStartAddress(static_cast<uint16_t>(page * kPageBytes)); }

void VgaLayer::LatchCopyOn() {
  MapMask(machine, 0x0F);
  machine.Out16(kGcIndex, static_cast<uint16_t>(kGcMode | 0x4100));  // write mode 1, 256-colour shift
}

void VgaLayer::LatchCopyOff() {
  MapMask(machine, 0x0F);
  machine.Out16(kGcIndex, static_cast<uint16_t>(kGcMode | 0x4000));  // write mode 0
}

void VgaLayer::CopyPage(uint16_t source, uint16_t target) {
  LatchCopyOn();
  const uint16_t from = static_cast<uint16_t>(source * kPageBytes);
  const uint16_t to = static_cast<uint16_t>(target * kPageBytes);
  for (uint16_t row = 0; row < kPageBytes / 80; ++row) {
    machine.Cycles(80 * cost::kRepMovsbPerByte);
    machine.CopySpan(kVideoMem, static_cast<uint16_t>(from + row * 80), static_cast<uint16_t>(to + row * 80), 80);
  }
  LatchCopyOff();
}

void VgaLayer::MirrorRows(uint16_t row, uint16_t count, uint16_t step, uint16_t page) {
  LatchCopyOn();
  const uint16_t base = static_cast<uint16_t>(page * kPageBytes);
  uint16_t src = static_cast<uint16_t>(base + row * RowBytes);
  uint16_t dst = static_cast<uint16_t>(base + row * RowBytes + 80);
  uint16_t k = count;
  do {
    machine.Cycles(cost::kRowSetup + 80 * cost::kRepMovsbPerByte);
    machine.CopySpan(kVideoMem, src, dst, 80);
    src = static_cast<uint16_t>(src - step * RowBytes);
    dst = static_cast<uint16_t>(dst + 80);
  } while (--k != 0);
  LatchCopyOff();
}

void VgaLayer::SetSplitLine(uint16_t line) {
  CrtcWrite(machine, kCrtcLineCompare, static_cast<uint8_t>(line & 0xFF));
  uint8_t overflow = CrtcRead(machine, kCrtcOverflow);
  overflow = static_cast<uint8_t>((line & 0x100) ? (overflow | 0x10) : (overflow & ~0x10));
  CrtcWrite(machine, kCrtcOverflow, overflow);
  uint8_t max_scan = CrtcRead(machine, kCrtcMaxScanLine);
  max_scan = static_cast<uint8_t>((line & 0x200) ? (max_scan | 0x40) : (max_scan & ~0x40));
  CrtcWrite(machine, kCrtcMaxScanLine, max_scan);
  // Attribute Mode Control: pixel panning compatibility (the part below the split is not panned).
  machine.In(kInputStatus1);
  machine.Out(kAttrIndex, kAttrModeControl);
  const uint8_t mode = machine.In(kAttrRead);
  machine.Out(kAttrIndex, static_cast<uint8_t>(mode | 0x20));
  machine.Out(kAttrIndex, kAttrPaletteSource);
}

void VgaLayer::CopySineTable() {
  uint8_t* work_a = machine.Ram(kWorkA);
  for (uint16_t i = 0; i < SineTable.size(); ++i) work_a[kSineCopy + i] = static_cast<uint8_t>(SineTable[i]);
  machine.Cycles(cost::kCallOverhead + SineTable.size() / 2 * cost::kRepMovswPerWord);
  machine.ChargeRamBytes(2 * SineTable.size());
}

uint16_t VgaLayer::NextRandom() {
  RandSeed = static_cast<uint16_t>(RandSeed * 37125u + 5u);
  machine.Cycles(cost::kCallOverhead);
  return RandSeed;
}

}  // namespace dawnsight
