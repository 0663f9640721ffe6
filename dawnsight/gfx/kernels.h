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
#include "platform/machine.h"

namespace dawnsight {

inline constexpr uint16_t kStarTable = 0;   // WorkA: records of z, x, y, screen offset, 2 unused bytes
inline constexpr uint16_t kStarRecord = 10;

class Kernels {
 public:
  Kernels(pc::Machine& machine, Gfx& gfx) : machine(machine), gfx(gfx) {}
  Kernels(const Kernels&) = delete;
  Kernels& operator=(const Kernels&) = delete;

  // 320 source pixels magnified to span width destination pixels, in 2x2 blocks; rows 0..201.
  void ZoomBlit(uint16_t width, uint16_t srcX, uint16_t srcY, uint16_t srcSeg, uint16_t dstSeg);
  // Rotated and scaled view of a 256x256 texture in a rectangle; source rows above 200 give colour 0.
  void RotoZoomClipped(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t angle, uint16_t zoom,
                       uint16_t srcSeg, uint16_t dstSeg);
  // PlasmaPhase := 0, 0, 0, 0.
  void ResetPlasmaPhases();
  // One frame of the four-sine plasma into VideoMem with 80-byte rows, through the caller's Map Mask.
  void PlasmaUnchained(uint16_t x, uint16_t y, uint16_t words, uint8_t rows, uint16_t colStep0, uint16_t colStep1,
                       uint16_t rowStep0, uint16_t rowStep1, uint16_t frameStep2, uint16_t frameStep3,
                       uint16_t frameStep0, uint16_t frameStep1, uint16_t unused);
  // The star ramp in colours 240..255 and n cleared star records.
  void StarfieldInit(uint16_t n);
  // Moves, projects, erases and plots count stars.
  void StarfieldStep(uint16_t count, uint16_t speed, uint16_t unused1, uint16_t unused2, uint16_t scale);

  pc::Machine& machine;
  Gfx& gfx;
  std::array<uint8_t, 4> PlasmaPhase{};  // row phases 0 and 1, column phases 2 and 3

 private:
  void ResetStar(uint16_t rec);
};

}  // namespace dawnsight
