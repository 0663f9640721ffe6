// The buffer blits and blends that the effect parts share.
//
// Models the per-frame pixel routines over 320x200 pictures held in 64 KB buffers named by segment
// values: the sine-wave warp, whole-segment byte arithmetic, the 50 % average and the weighted blend of
// two regions, the mosaic, the rotating and zooming texture copy, the coarse zoom blit and the two runs
// of zoomed copies. They work on palette indices, check nothing and wrap every offset at 64 KB; the screen
// is VideoMem in the linear mode. Leaves out: waits (the callers pace their frames).
#pragma once

#include <cstdint>

#include "dawnsight/gfx/vga.h"
#include "dawnsight/wrap.h"
#include "platform/machine.h"

namespace dawnsight {

// Draws the 320x200 picture of srcSeg magnified so that 320 source pixels span width destination
// pixels, in 2x2 blocks of source pixels; writes destination rows 0..201. The effect kernel unit's
// ZoomBlit; it lives here because the zoom sequences below are built on it.
void ZoomBlit(pc::Machine& machine, u16 width, u16 srcX, u16 srcY, u16 srcSeg, u16 dstSeg);

class Blits {
 public:
  Blits(pc::Machine& machine, VgaLayer& vga) : machine(machine), vga(vga) {}
  Blits(const Blits&) = delete;
  Blits& operator=(const Blits&) = delete;

  // Full-screen copy of source with a vertical shift per column pair and a horizontal one per row pair.
  void SineWarpToScreen(u16 phaseA, u16 ignored1, u16 stepA, u16 phaseB, u16 ignored2, u16 stepB, u16 source);
  // Every byte b of the 65536 bytes of buffer := (b div 4) + k, (b + k) or (b - k), modulo 256.
  void QuarterAddSegment(u16 buffer, u16 k);
  void AddSegment(u16 buffer, u16 k);
  void SubSegment(u16 buffer, u16 k);
  // screen := (p1 div 2) + (p2 div 2) of two regions of source; 2*words pixels a row, rows 0 = 65536.
  void AverageToScreen(u16 x1, u16 y1, u16 x2, u16 y2, u16 target, u16 words, u16 rows, u16 source);
  // screen := (p1*weight + p2*(64-weight)) div 64 through two tables in source FA00h..FDFFh.
  void BlendToScreen(u16 x1, u16 y1, u16 x2, u16 y2, u16 width, u16 rows, u16 weight, u16 target, u16 source);
  // Pixelated copy of a region of source to the screen in blocks, then the rows below it cleared.
  void MosaicToScreen(u16 srcX, u16 srcY, u16 dstX, u16 dstY, u16 width, u16 height, u16 block, u16 source);
  // A width x height rectangle of target at (x, y) := source rotated by angle and scaled by scale.
  void RotoZoom(u16 x, u16 y, u16 width, u16 height, u16 angle, u16 scale, u16 source, u16 target);
  // ZoomBlit of source to the screen at the sizes 6k+4 for k = 53 .. limit div 6, or the reverse.
  void ZoomInSequence(u16 dx, u16 dy, u16 limit, u16 source);
  void ZoomOutSequence(u16 dx, u16 dy, u16 limit, u16 source);

  pc::Machine& machine;
  VgaLayer& vga;

 private:
  void ZoomStep(s16 k, u16 dx, u16 dy, u16 source);
};

}  // namespace dawnsight
