// The procedures behind EmbossGallery (parts.h).
#pragma once

#include <cstdint>

namespace dawnsight {

struct Demo;

// WorkB to the screen at the same offsets in 11 steps, each followed by 5 retraces: in step k every
// 10x10 block of the screen gains the column and the row k of its top-left (k+1) x (k+1) square.
void BlockGrowReveal(Demo& demo);
// height rows of width bytes from (srcX, srcY) of srcSeg to (dstX, dstY) of dstSeg, 320-byte rows.
void CopyRect(Demo& demo, uint16_t srcX, uint16_t srcY, uint16_t dstX, uint16_t dstY, uint16_t width,
              uint16_t height, uint16_t srcSeg, uint16_t dstSeg);
// QuarterAddSegment(seg, 0), then the rectangle at (dstX, dstY) := 63 - the one at (srcX, srcY).
void InvertRectBelow(Demo& demo, uint16_t srcX, uint16_t srcY, uint16_t dstX, uint16_t dstY, uint16_t width,
                     uint16_t height, uint16_t seg);

}  // namespace dawnsight
