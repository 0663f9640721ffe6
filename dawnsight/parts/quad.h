// The Gouraud quad rasteriser: two fillers for convex four-sided polygons with a shade at each corner.
//
// Models the column-by-column fill: the corners are sorted by x to find the start corner, the upper and
// lower chains are walked edge by edge into the edge tables at the start of WorkB (one entry per column:
// row offset, shade, y), and each column is filled from its top to its bottom entry with the shade
// interpolated down the column and written as the colour index. GouraudQuad draws into WorkA with
// coordinates biased by 2000, 9-bit y and 7-bit shade fractions, and clips against the 320x200 screen;
// GouraudQuadToScreen draws into VideoMem with x biased by 1000, 6-bit fractions and no clipping. Neither
// checks its input: corners must be clockwise and each chain monotonic in x. Leaves out: the two-rows-per-
// pass span fill (every span is filled one row per pass).
#pragma once

#include <cstdint>

#include "dawnsight/wrap.h"
#include "platform/machine.h"

namespace dawnsight {

// The edge tables in WorkB (byte offsets; every entry a 16-bit word).
inline constexpr u16 kVertexRecords = 0;  // four records of 8 bytes: id, biased y, biased x, shade
inline constexpr u16 kSortSlots = 32;     // five slots of 8 bytes: id, biased x, biased y, shade
inline constexpr u16 kTopRowOffset = 100;
inline constexpr u16 kTopShade = 1100;
inline constexpr u16 kTopY = 2100;
inline constexpr u16 kBottomRowOffset = 4000;
inline constexpr u16 kBottomShade = 5000;
inline constexpr u16 kBottomY = 6000;

class QuadRasteriser {
 public:
  explicit QuadRasteriser(pc::Machine& machine) : machine(machine) {}

  void GouraudQuad(s16 x1, s16 y1, s16 c1, s16 x2, s16 y2, s16 c2, s16 x3, s16 y3, s16 c3, s16 x4, s16 y4, s16 c4);
  void GouraudQuadToScreen(s16 x1, s16 y1, s16 c1, s16 x2, s16 y2, s16 c2, s16 x3, s16 y3, s16 c3, s16 x4, s16 y4,
                           s16 c4);

  pc::Machine& machine;

 private:
  struct Corner {
    u16 y, x, c;
  };
  enum class Arith { kClipped, kScreen };
  // Vertex records and sort slots; returns the start corner (1..4) and sets xmin, xmax.
  u16 SetUp(const s16 (&args)[12], u16 bias_x, u16 bias_y, u16& xmin, u16& xmax);
  Corner CornerOf(u16 id);
  // Appends the entries of the edge a -> b from entry k on; returns the next entry.
  u16 EdgeWalk(Arith arith, u16 a, u16 b, u16 row_table, u16 shade_table, u16 y_table, u16 k);
  void WalkChain(Arith arith, u16 start, int dir, u16 xmax, u16 row_table, u16 shade_table, u16 y_table);
  u16 W(u16 off);
  void SetW(u16 off, u16 v);

  u8* tables_ = nullptr;  // WorkB
};

}  // namespace dawnsight
