// The procedures behind CopperSlideshow (parts.h).
#pragma once

#include <cstdint>

namespace dawnsight {

struct Demo;

inline constexpr uint16_t kBarTable = 0;        // WorkB: the bar profile table
inline constexpr uint16_t kBarTableBytes = 790;
inline constexpr uint8_t kBarColour = 211;      // the palette index the bars recolour line by line

// BarTable := 326 zeros, 0, 2, .. 62, 63, 61, .. 1, 400 zeros.
void BuildBarTable(Demo& demo);
// One frame of bars: after each of the next 390 blanking intervals, colour 211 := the table at l + r,
// l + g, l + b (l the line, entries outside the table read as 0).
void BarFrame(Demo& demo, int16_t r, int16_t g, int16_t b);
// The two bar sequences and the two swings.
void CopperBarsA(Demo& demo);
void CopperBarsB(Demo& demo);
void SwingToPage1(Demo& demo);
void SwingToPage0(Demo& demo);
// The row offset v of a swing frame: r rounded to the 6-byte real and truncated towards zero.
int16_t SwingRows(double r);

}  // namespace dawnsight
