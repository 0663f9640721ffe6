// The procedures behind CopperSlideshow (parts.h).
#pragma once

#include <cstdint>

#include "dawnsight/wrap.h"

namespace dawnsight {

struct Demo;

inline constexpr u16 kBarTable = 0;  // WorkB: the bar profile table
inline constexpr u16 kBarTableBytes = 790;
inline constexpr u8 kBarColour = 211;  // the palette index the bars recolour line by line

// BarTable := 326 zeros, 0, 2, .. 62, 63, 61, .. 1, 400 zeros.
void BuildBarTable(Demo& demo);
// One frame of bars: after each of the next 390 blanking intervals, colour 211 := the table at l + r,
// l + g, l + b (l the line, entries outside the table read as 0).
void BarFrame(Demo& demo, s16 r, s16 g, s16 b);
// The two bar sequences and the two swings.
void CopperBarsA(Demo& demo);
void CopperBarsB(Demo& demo);
void SwingToPage1(Demo& demo);
void SwingToPage0(Demo& demo);
// The row offset v of a swing frame: r rounded to the 6-byte real and truncated towards zero.
s16 SwingRows(double r);

}  // namespace dawnsight
