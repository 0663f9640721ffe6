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
#include "dawnsight/wrap.h"
#include "platform/machine.h"

namespace dawnsight {

// --- Segment values -------------------------------------------------------------------------------------
inline constexpr u16 kVideoMem = 0xA000;  // the VGA memory window
inline constexpr u16 kWorkA = 0x7000;     // work buffer A: a picture plus SavedPalette and SineCopy
inline constexpr u16 kWorkB = 0x8000;     // work buffer B: a picture plus GlowTable and SineCopy2

// --- Memory plan: the tables in the tails of the work buffers --------------------------------------------
inline constexpr u16 kPictureBytes = 64000;   // a 320x200 picture, offsets 0..63999
inline constexpr u16 kRowPitch = 320;         // bytes per row of a linear picture
inline constexpr u16 kSavedPalette = 0xFB00;  // WorkA: 255 RGB triples, colours 0..254
inline constexpr u16 kSineCopy = 0xFE00;      // WorkA: the 320 bytes of SineTable
inline constexpr u16 kGlowTable = 0xFB00;     // WorkB: 60 RGB triples of the glow band
inline constexpr u16 kSineCopy2 = 0xFE00;     // WorkB: a second copy of SineTable
inline constexpr u16 kBlendTable1 = 0xFA00;   // source buffer of BlendToScreen: 256 words i*weight
inline constexpr u16 kBlendTable2 = 0xFC00;   // source buffer of BlendToScreen: 256 words i*(64-weight)
inline constexpr u16 kPageBytes = 16000;      // one unchained page in each plane

// SineTable: entry i = round(64 * sin(2*pi*i/256)), i = 0..319; entries 256..319 repeat 0..63, so the
// cosine of angle a is entry a + 64.
extern const std::array<s8, 320> SineTable;

// Entry i of the sine copy in a work buffer (SineCopy in WorkA, SineCopy2 in WorkB), read as the signed
// byte it holds. Reading it costs nothing here: the routine that uses it charges its table look-ups.
inline s8 Sine(pc::Machine& m, u16 i, u16 seg = kWorkA) {
  return Signed8(m.Ram(seg)[Wrap16((seg == kWorkB ? kSineCopy2 : kSineCopy) + i)]);
}

class VgaLayer {
 public:
  explicit VgaLayer(pc::Machine& machine) : machine(machine) {}
  VgaLayer(const VgaLayer&) = delete;
  VgaLayer& operator=(const VgaLayer&) = delete;

  // The buffer a segment value names.
  Buffer Seg(u16 seg) { return Buffer(machine, seg); }

  // Busy-waits while Input Status 1 shows vertical retrace, then until it shows it again.
  void WaitVRetrace();
  // The same on the display-disabled bit: returns at the start of the next blanking interval (the end of
  // a displayed line; the display stays disabled from the last displayed line to the next frame).
  void WaitHRetrace();
  // WaitVRetrace n times; 0 means 65536.
  void WaitFrames(u16 n);
  // Video refresh off and on through the BIOS (INT 10h AH = 12h, BL = 36h).
  void ScreenOff();
  void ScreenOn();
  // kind 0: SetMode13h; kind 1: SetUnchained; anything else: nothing.
  void SetGraphMode(u8 kind);
  // BIOS mode 13h: linear 320x200, video memory cleared, default palette.
  void SetMode13h();
  // Mode 13h, then Chain-4 off, doubleword addressing off, byte addressing on; RowBytes := 80.
  void SetUnchained();
  // CRTC Offset := (width div 8) mod 256; RowBytes := width div 4.
  void SetVirtualWidth(u16 width);
  // CRTC Maximum Scan Line := lines - 1, the whole register.
  void SetPixelHeight(u8 lines);
  // Fills the 16000 bytes of a page in all four planes (in the linear mode: offsets page*16000 on).
  void ClearPage(u16 page, u8 colour);
  // CRTC Start Address := start: register 0Ch the high byte, 0Dh the low byte.
  void SetStartAddress(u16 start);
  // CRTC Start Address := page * 16000.
  void ShowPage(u16 page);
  // Map Mask := 0Fh and write mode 1 (latch copy) or write mode 0.
  void LatchCopyOn();
  void LatchCopyOff();
  // Latch copy of a whole page, four pixels per byte.
  void CopyPage(u16 source, u16 target);
  // Writes rows row+1 .. row+count of a page with rows row, row-step, row-2*step, ... (latch copies).
  void MirrorRows(u16 row, u16 count, u16 step, u16 page);
  // CRTC line compare := line (10 bits); the part below the split is not panned.
  void SetSplitLine(u16 line);
  // SineCopy := SineTable.
  void CopySineTable();
  // RandSeed := RandSeed * 37125 + 5 (mod 65536), returned.
  u16 NextRandom();

  pc::Machine& machine;
  u16 RowBytes = 0;  // bytes per row of an unchained page; 80 after SetUnchained
  u16 RandSeed = 0;  // state of NextRandom; never seeded
};

}  // namespace dawnsight
