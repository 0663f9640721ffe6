// The effect kernel unit: drawing kernels that several effect parts share.
//
// Models the coarse zoom blit, the clipped rotozoom of a 256x256 wrap-around texture, the four-sine
// plasma for unchained video memory with its phase state, and the starfield with its table of 10-byte
// star records at the start of WorkA. The kernels draw straight into a destination segment with 16-bit
// arithmetic, read their sines from SineCopy (CopySineTable must have run) and never wait for the display.
// Leaves out: everything the callers own (pacing, palettes other than the star ramp, Map Mask set-up).
#pragma once

#include <array>
#include <cstdint>

#include "dawnsight/gfx/gfx.h"
#include "dawnsight/wrap.h"
#include "platform/machine.h"

namespace dawnsight {

inline constexpr u16 kStarTable = 0;  // WorkA: records of z, x, y, screen offset, 2 unused bytes
inline constexpr u16 kStarRecord = 10;

class Kernels {
 public:
  Kernels(pc::Machine& machine, Gfx& gfx) : machine(machine), gfx(gfx) {}
  Kernels(const Kernels&) = delete;
  Kernels& operator=(const Kernels&) = delete;

  // 320 source pixels magnified to span width destination pixels, in 2x2 blocks; rows 0..201.
  void ZoomBlit(u16 width, u16 srcX, u16 srcY, u16 srcSeg, u16 dstSeg);
  // Rotated and scaled view of a 256x256 texture in a rectangle; source rows above 200 give colour 0.
  void RotoZoomClipped(u16 x, u16 y, u16 width, u16 height, u16 angle, u16 zoom, u16 srcSeg, u16 dstSeg);
  // PlasmaPhase := 0, 0, 0, 0.
  void ResetPlasmaPhases();
  // One frame of the four-sine plasma into VideoMem with 80-byte rows, through the caller's Map Mask.
  void PlasmaUnchained(u16 x, u16 y, u16 words, u8 rows, u16 colStep0, u16 colStep1, u16 rowStep0, u16 rowStep1,
                       u16 frameStep2, u16 frameStep3, u16 frameStep0, u16 frameStep1, u16 unused);
  // The star ramp in colours 240..255 and n cleared star records.
  void StarfieldInit(u16 n);
  // Moves, projects, erases and plots count stars.
  void StarfieldStep(u16 count, u16 speed, u16 unused1, u16 unused2, u16 scale);

  pc::Machine& machine;
  Gfx& gfx;
  std::array<u8, 4> PlasmaPhase{};  // row phases 0 and 1, column phases 2 and 3

 private:
  void ResetStar(u16 rec);
};

}  // namespace dawnsight
