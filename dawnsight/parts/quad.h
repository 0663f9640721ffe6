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

#include "platform/machine.h"

namespace dawnsight {

// The edge tables in WorkB (byte offsets; every entry a 16-bit word).
inline constexpr uint16_t kVertexRecords = 0;  // four records of 8 bytes: id, biased y, biased x, shade
inline constexpr uint16_t kSortSlots = 32;     // five slots of 8 bytes: id, biased x, biased y, shade
inline constexpr uint16_t kTopRowOffset = 100;
inline constexpr uint16_t kTopShade = 1100;
inline constexpr uint16_t kTopY = 2100;
inline constexpr uint16_t kBottomRowOffset = 4000;
inline constexpr uint16_t kBottomShade = 5000;
inline constexpr uint16_t kBottomY = 6000;

class QuadRasteriser {
 public:
  explicit QuadRasteriser(pc::Machine& machine) : machine(machine) {}

  void GouraudQuad(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2, int16_t x3, int16_t y3,
                   int16_t c3, int16_t x4, int16_t y4, int16_t c4);
  void GouraudQuadToScreen(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2, int16_t x3,
                           int16_t y3, int16_t c3, int16_t x4, int16_t y4, int16_t c4);

  pc::Machine& machine;

 private:
  struct Corner {
    uint16_t y, x, c;
  };
  enum class Arith { kClipped, kScreen };
  // Vertex records and sort slots; returns the start corner (1..4) and sets xmin, xmax.
  uint16_t SetUp(const int16_t (&args)[12], uint16_t bias_x, uint16_t bias_y, uint16_t& xmin, uint16_t& xmax);
  Corner CornerOf(uint16_t id);
  // Appends the entries of the edge a -> b from entry k on; returns the next entry.
  uint16_t EdgeWalk(Arith arith, uint16_t a, uint16_t b, uint16_t row_table, uint16_t shade_table,
                    uint16_t y_table, uint16_t k);
  void WalkChain(Arith arith, uint16_t start, int dir, uint16_t xmax, uint16_t row_table, uint16_t shade_table,
                 uint16_t y_table);
  uint16_t W(uint16_t off);
  void SetW(uint16_t off, uint16_t v);

  uint8_t* tables_ = nullptr;  // WorkB
};

}  // namespace dawnsight
