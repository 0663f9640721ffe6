// The VGA screen layer of the demo and its memory plan.
//
// Models the thin layer under every effect: the three 64 KB buffers named by segment values and the tables
// that live in their tails, the linear mode (BIOS mode 13h) and the unchained mode with its four pages of
// 16000 plane bytes, the retrace waits that pace the show, screen blanking, the CRTC operations (start
// address, split line, row pitch, pixel height), page clears and latch copies, the copy of SineTable into
// WorkA, and the layer's random number generator. Every operation is a direct register or memory access
// through the machine and checks nothing. Leaves out: palettes (palette.h), picture loading (pcx.h, gif.h)
// and the buffer-to-screen routines (blit.h).
#pragma once

#include <array>
#include <cstdint>

#include "dawnsight/gfx/buffer.h"
#include "platform/machine.h"

namespace dawnsight {

// --- Segment values -------------------------------------------------------------------------------------
inline constexpr uint16_t kVideoMem = 0xA000;  // the VGA memory window
inline constexpr uint16_t kWorkA = 0x7000;     // work buffer A: a picture plus SavedPalette and SineCopy
inline constexpr uint16_t kWorkB = 0x8000;     // work buffer B: a picture plus GlowTable and SineCopy2

// --- Memory plan: the tables in the tails of the work buffers --------------------------------------------
inline constexpr uint16_t kPictureBytes = 64000;   // a 320x200 picture, offsets 0..63999
inline constexpr uint16_t kRowPitch = 320;         // bytes per row of a linear picture
inline constexpr uint16_t kSavedPalette = 0xFB00;  // WorkA: 255 RGB triples, colours 0..254
inline constexpr uint16_t kSineCopy = 0xFE00;      // WorkA: the 320 bytes of SineTable
inline constexpr uint16_t kGlowTable = 0xFB00;     // WorkB: 60 RGB triples of the glow band
inline constexpr uint16_t kSineCopy2 = 0xFE00;     // WorkB: a second copy of SineTable
inline constexpr uint16_t kBlendTable1 = 0xFA00;   // source buffer of BlendToScreen: 256 words i*weight
inline constexpr uint16_t kBlendTable2 = 0xFC00;   // source buffer of BlendToScreen: 256 words i*(64-weight)
inline constexpr uint16_t kPageBytes = 16000;      // one unchained page in each plane

// SineTable: entry i = round(64 * sin(2*pi*i/256)), i = 0..319; entries 256..319 repeat 0..63, so the
// cosine of angle a is entry a + 64.
extern const std::array<int8_t, 320> SineTable;

// Entry i of the sine copy in a work buffer (SineCopy in WorkA, SineCopy2 in WorkB), read as the signed
// byte it holds. Reading it costs nothing here: the routine that uses it charges its table look-ups.
inline int8_t Sine(pc::Machine& m, uint16_t i, uint16_t seg = kWorkA) {
  return static_cast<int8_t>(m.Ram(seg)[static_cast<uint16_t>((seg == kWorkB ? kSineCopy2 : kSineCopy) + i)]);
}

class VgaLayer {
 public:
  explicit VgaLayer(pc::Machine& machine) : machine(machine) {}
  VgaLayer(const VgaLayer&) = delete;
  VgaLayer& operator=(const VgaLayer&) = delete;

  // The buffer a segment value names.
  Buffer Seg(uint16_t seg) { return Buffer(machine, seg); }

  // Busy-waits while Input Status 1 shows vertical retrace, then until it shows it again.
  void WaitVRetrace();
  // The same on the display-disabled bit: returns at the start of the next blanking interval (the end of
  // a displayed line; the display stays disabled from the last displayed line to the next frame).
  void WaitHRetrace();
  // WaitVRetrace n times; 0 means 65536.
  void WaitFrames(uint16_t n);
  // Video refresh off and on through the BIOS (INT 10h AH = 12h, BL = 36h).
  void ScreenOff();
  void ScreenOn();
  // kind 0: SetMode13h; kind 1: SetUnchained; anything else: nothing.
  void SetGraphMode(uint8_t kind);
  // BIOS mode 13h: linear 320x200, video memory cleared, default palette.
  void SetMode13h();
  // Mode 13h, then Chain-4 off, doubleword addressing off, byte addressing on; RowBytes := 80.
  void SetUnchained();
  // CRTC Offset := (width div 8) mod 256; RowBytes := width div 4.
  void SetVirtualWidth(uint16_t width);
  // CRTC Maximum Scan Line := lines - 1, the whole register.
  void SetPixelHeight(uint8_t lines);
  // Fills the 16000 bytes of a page in all four planes (in the linear mode: offsets page*16000 on).
  void ClearPage(uint16_t page, uint8_t colour);
  // CRTC Start Address := start: register 0Ch the high byte, 0Dh the low byte.
  void SetStartAddress(uint16_t start);
  // CRTC Start Address := page * 16000.
  void ShowPage(uint16_t page);
  // Map Mask := 0Fh and write mode 1 (latch copy) or write mode 0.
  void LatchCopyOn();
  void LatchCopyOff();
  // Latch copy of a whole page, four pixels per byte.
  void CopyPage(uint16_t source, uint16_t target);
  // Writes rows row+1 .. row+count of a page with rows row, row-step, row-2*step, ... (latch copies).
  void MirrorRows(uint16_t row, uint16_t count, uint16_t step, uint16_t page);
  // CRTC line compare := line (10 bits); the part below the split is not panned.
  void SetSplitLine(uint16_t line);
  // SineCopy := SineTable.
  void CopySineTable();
  // RandSeed := RandSeed * 37125 + 5 (mod 65536), returned.
  uint16_t NextRandom();

  pc::Machine& machine;
  uint16_t RowBytes = 0;  // bytes per row of an unchained page; 80 after SetUnchained
  uint16_t RandSeed = 0;  // state of NextRandom; never seeded
};

}  // namespace dawnsight
