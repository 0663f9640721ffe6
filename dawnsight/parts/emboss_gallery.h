// The procedures behind EmbossGallery (parts.h).
#pragma once

#include <cstdint>

#include "dawnsight/wrap.h"

namespace dawnsight {

struct Demo;

// WorkB to the screen at the same offsets in 11 steps, each followed by 5 retraces: in step k every
// 10x10 block of the screen gains the column and the row k of its top-left (k+1) x (k+1) square.
void BlockGrowReveal(Demo& demo);
// height rows of width bytes from (srcX, srcY) of srcSeg to (dstX, dstY) of dstSeg, 320-byte rows.
void CopyRect(Demo& demo, u16 srcX, u16 srcY, u16 dstX, u16 dstY, u16 width, u16 height, u16 srcSeg, u16 dstSeg);
// QuarterAddSegment(seg, 0), then the rectangle at (dstX, dstY) := 63 - the one at (srcX, srcY).
void InvertRectBelow(Demo& demo, u16 srcX, u16 srcY, u16 dstX, u16 dstY, u16 width, u16 height, u16 seg);

}  // namespace dawnsight
