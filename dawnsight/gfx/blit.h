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
#include "platform/machine.h"

namespace dawnsight {

// Draws the 320x200 picture of srcSeg magnified so that 320 source pixels span width destination
// pixels, in 2x2 blocks of source pixels; writes destination rows 0..201. The effect kernel unit's
// ZoomBlit; it lives here because the zoom sequences below are built on it.
void ZoomBlit(pc::Machine& machine, uint16_t width, uint16_t srcX, uint16_t srcY, uint16_t srcSeg, uint16_t dstSeg);

class Blits {
 public:
  Blits(pc::Machine& machine, VgaLayer& vga) : machine(machine), vga(vga) {}
  Blits(const Blits&) = delete;
  Blits& operator=(const Blits&) = delete;

  // Full-screen copy of source with a vertical shift per column pair and a horizontal one per row pair.
  void SineWarpToScreen(uint16_t phaseA, uint16_t ignored1, uint16_t stepA, uint16_t phaseB, uint16_t ignored2,
                        uint16_t stepB, uint16_t source);
  // Every byte b of the 65536 bytes of buffer := (b div 4) + k, (b + k) or (b - k), modulo 256.
  void QuarterAddSegment(uint16_t buffer, uint16_t k);
  void AddSegment(uint16_t buffer, uint16_t k);
  void SubSegment(uint16_t buffer, uint16_t k);
  // screen := (p1 div 2) + (p2 div 2) of two regions of source; 2*words pixels a row, rows 0 = 65536.
  void AverageToScreen(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t target, uint16_t words,
                       uint16_t rows, uint16_t source);
  // screen := (p1*weight + p2*(64-weight)) div 64 through two tables in source FA00h..FDFFh.
  void BlendToScreen(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t width, uint16_t rows,
                     uint16_t weight, uint16_t target, uint16_t source);
  // Pixelated copy of a region of source to the screen in blocks, then the rows below it cleared.
  void MosaicToScreen(uint16_t srcX, uint16_t srcY, uint16_t dstX, uint16_t dstY, uint16_t width, uint16_t height,
                      uint16_t block, uint16_t source);
  // A width x height rectangle of target at (x, y) := source rotated by angle and scaled by scale.
  void RotoZoom(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t angle, uint16_t scale,
                uint16_t source, uint16_t target);
  // ZoomBlit of source to the screen at the sizes 6k+4 for k = 53 .. limit div 6, or the reverse.
  void ZoomInSequence(uint16_t dx, uint16_t dy, uint16_t limit, uint16_t source);
  void ZoomOutSequence(uint16_t dx, uint16_t dy, uint16_t limit, uint16_t source);

  pc::Machine& machine;
  VgaLayer& vga;

 private:
  void ZoomStep(int16_t k, uint16_t dx, uint16_t dy, uint16_t source);
};

}  // namespace dawnsight
