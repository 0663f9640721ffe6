/*
 * Fills four-cornered polygons with a shade stepped along the edges and down each column. Both
 * fillers take the same path: SetUp stores the biased corners and sorts them by x, two WalkChain
 * calls go round the corners in opposite directions from the leftmost one, and EdgeWalk writes a
 * row offset, a shade and a y per entry into tables in WorkB. The fill loop then reads the top and
 * bottom tables with one index k. The tables are shared state, so SetUp must run first and both
 * chains must be walked before a column is read.
 */
#include "dawnsight/parts/quad.h"

#include <algorithm>
#include <cstring>

#include "dawnsight/gfx/cost.h"
#include "dawnsight/gfx/vga.h"
#include "dawnsight/wrap.h"
#include "platform/bytes.h"

namespace dawnsight {

namespace {

// ((b - a) shl bits) div n, negated when b is not above a (unsigned), in 16 bits; plus adds the extra unit.
u16 Step16(u16 a, u16 b, u16 n, int bits, u16 plus) {
  // Example: a = 2, b = 20, n = 119, bits = 6, plus = 1 gives (19 << 6) / 119 = 10; 119 steps add
  // 1190, and 1190 >> 6 = 18, the whole difference. With plus = 0 the step is 9 and the sum ends
  // at 16. n must not be 0.
  if (b > a) return Wrap16(Wrap16((b + plus - a) << bits) / n);
  return Wrap16(-Wrap16(Wrap16((a - b + plus) << bits) / n));
}

}  // namespace

// Valid only once SetUp has set tables_.
u16 QuadRasteriser::W(u16 off) { return pc::WordAt(tables_, off); }

void QuadRasteriser::SetW(u16 off, u16 v) { pc::SetWordAt(tables_, off, v); }

u16 QuadRasteriser::SetUp(const s16 (&args)[12], u16 bias_x, u16 bias_y, u16& xmin, u16& xmax) {
  tables_ = machine.Ram(kWorkB);
  // Clears bytes 2..101, which gives all five sort slots the key 0; word 0 can be left out because
  // the first record's id overwrites it.
  std::memset(tables_ + 2, 0, 100);
  for (u16 v = 0; v < 4; ++v) {
    const u16 rec = Wrap16(kVertexRecords + 8 * v);
    SetW(rec, Wrap16(v + 1));
    SetW(rec + 2, Wrap16(args[3 * v + 1] + bias_y));
    // The bias lets the unsigned comparisons order negative coordinates: -60 + 2000 = 1940.
    SetW(rec + 4, Wrap16(args[3 * v] + bias_x));
    SetW(rec + 6, Wrap16(args[3 * v + 2]));
  }
  // Insertion pass: each vertex enters at slot 0 and moves up past every key it is not below.
  for (u16 v = 0; v < 4; ++v) {
    const u16 rec = Wrap16(kVertexRecords + 8 * v);
    SetW(kSortSlots + 0, W(rec));
    SetW(kSortSlots + 2, W(rec + 4));
    SetW(kSortSlots + 4, W(rec + 2));
    SetW(kSortSlots + 6, W(rec + 6));
    for (u16 k = 0; k < 4; ++k) {
      const u16 s = Wrap16(kSortSlots + 8 * k);
      // Equal keys swap too, so of two corners sharing the smallest x the lower id ends in slot 1
      // and becomes the start. Slot 0 ends up with a cleared record again, which is why the
      // results are read from slots 1 and 4.
      if (W(s + 2) >= W(s + 10)) {
        for (u16 i = 0; i < 8; i += 2) {
          const u16 t = W(s + i);
          SetW(s + i, W(s + 8 + i));
          SetW(s + 8 + i, t);
        }
      }
    }
  }
  machine.Cycles(cost::kCallOverhead + 16 * 12);
  xmin = W(kSortSlots + 8 + 2);
  xmax = W(kSortSlots + 32 + 2);
  return W(kSortSlots + 8);
}

QuadRasteriser::Corner QuadRasteriser::CornerOf(u16 id) {
  const u16 rec = Wrap16(kVertexRecords + 8 * (id - 1));
  return Corner{W(rec + 2), W(rec + 4), W(rec + 6)};
}

u16 QuadRasteriser::EdgeWalk(Arith arith, u16 ia, u16 ib, u16 row_table, u16 shade_table, u16 y_table, u16 k) {
  const Corner a = CornerOf(ia);
  const Corner b = CornerOf(ib);
  u16 n = Wrap16(b.x - a.x);
  // A vertical edge still takes one entry, which also keeps the divisions by n defined. A b.x
  // below a.x would wrap to a huge n, hence the need for chains monotonic in x.
  if (n == 0) n = 1;
  machine.Cycles(n * cost::kQuadEdgeEntry + 2 * 24);
  if (arith == Arith::kClipped) {
    const u16 shade_step = Step16(a.c, b.c, n, 7, 0);
    s32 y_step;
    if (b.y > a.y) {
      y_step = static_cast<s32>((static_cast<u32>(Wrap16(b.y - a.y)) << 9) / n);
    } else {
      y_step = -static_cast<s32>((static_cast<u32>(Wrap16(a.y - b.y)) << 9) / n);
    }
    // Starting at n instead of 0 makes up for the truncated step. A rise of 10 over 3 columns has
    // step 5120 / 3 = 1706; 3 + 3 * 1706 = 5121, and 5121 >> 9 = 10, where 5118 would give 9.
    s32 y_acc = n;
    u16 shade_acc = 0;
    for (u32 j = 0; j < n; ++j) {
      y_acc += y_step;
      shade_acc = Wrap16(shade_acc + shade_step);
      const u16 y = Wrap16((y_acc >> 9) + a.y);
      SetW(Wrap16(y_table + 2 * k), y);
      // Only the row offset is clamped; the y table keeps the unclamped value for the column
      // length. Row 200 is the first one below the screen.
      s16 row = Signed16(y - 2000);
      if (row < 0) row = 0;
      if (row > 200) row = 200;
      SetW(Wrap16(row_table + 2 * k), Wrap16(row * 320));
      SetW(Wrap16(shade_table + 2 * k), Wrap16((Signed16(shade_acc) >> 7) + a.c));
      ++k;
    }
  } else {
    const u16 shade_step = Step16(a.c, b.c, n, 6, 1);
    const u16 y_step = Step16(a.y, b.y, n, 6, 1);
    u16 y_acc = 0;
    u16 shade_acc = 0;
    for (u32 j = 0; j < n; ++j) {
      y_acc = Wrap16(y_acc + y_step);
      shade_acc = Wrap16(shade_acc + shade_step);
      const u16 y = Wrap16((Signed16(y_acc) >> 6) + a.y);
      SetW(Wrap16(y_table + 2 * k), y);
      // The comparison is unsigned, so a negative y also becomes row 200.
      const u16 row = y < 200 ? y : 200;
      SetW(Wrap16(row_table + 2 * k), Wrap16(row * 320));
      SetW(Wrap16(shade_table + 2 * k), Wrap16((Signed16(shade_acc) >> 6) + a.c));
      ++k;
    }
  }
  return k;
}

// k runs on across the edges, so a chain's entries are contiguous. The row and shade tables have
// room for 500 entries before the next table starts.
void QuadRasteriser::WalkChain(Arith arith, u16 start, int dir, u16 xmax, u16 row_table, u16 shade_table, u16 y_table) {
  u16 k = 0;
  u16 a = start;
  // Four edges at most: a chain ends at a corner on the right edge of the x range.
  for (int edges = 0; edges < 4; ++edges) {
    // Forwards the ids run 1, 2, 3, 4, 1; backwards 1, 4, 3, 2, 1.
    const u16 b = Wrap16(dir > 0 ? (a % 4) + 1 : ((a + 2) % 4) + 1);
    k = EdgeWalk(arith, a, b, row_table, shade_table, y_table, k);
    if (CornerOf(b).x == xmax) break;
    a = b;
  }
}

void QuadRasteriser::GouraudQuad(s16 x1, s16 y1, s16 c1, s16 x2, s16 y2, s16 c2, s16 x3, s16 y3, s16 c3, s16 x4, s16 y4,
                                 s16 c4) {
  const s16 args[12] = {x1, y1, c1, x2, y2, c2, x3, y3, c3, x4, y4, c4};
  u16 xmin, xmax;
  const u16 start = SetUp(args, 2000, 2000, xmin, xmax);
  WalkChain(Arith::kClipped, start, +1, xmax, kTopRowOffset, kTopShade, kTopY);
  WalkChain(Arith::kClipped, start, -1, xmax, kBottomRowOffset, kBottomShade, kBottomY);

  // Clamping xmin and xmax has to wait until here, since WalkChain stops by comparing corners with
  // the unclamped xmax.
  if (Signed16(xmax) < 2000 || Signed16(xmin) > 2320) return;
  u16 k = 0;
  if (Signed16(xmin) < 2000) {
    // Skips the entries left of the screen: xmin = 1990 starts at entry 10 in column 0.
    k = Wrap16(2000 - xmin);
    xmin = 2000;
  }
  if (Signed16(xmax) >= 2320) xmax = 2320;

  u8* work_a = machine.Ram(kWorkA);
  s16 x = Signed16(xmin - 2000);
  // Exclusive end: xmin = 2100 and xmax = 2110 fill columns 100..108.
  const s16 x_end = Signed16(xmax - 2001);
  int64_t pixels = 0;
  do {
    const u16 top = Wrap16(W(Wrap16(kTopRowOffset + 2 * k)) + x);
    const u16 bottom = Wrap16(W(Wrap16(kBottomRowOffset + 2 * k)) + x);
    if (top < bottom) {
      u16 len = Wrap16(W(Wrap16(kBottomY + 2 * k)) - W(Wrap16(kTopY + 2 * k)));
      if (len == 0) len = 1;
      const u16 top_shade = W(Wrap16(kTopShade + 2 * k));
      const u16 bottom_shade = W(Wrap16(kBottomShade + 2 * k));
      const u16 step = Step16(top_shade, bottom_shade, len, 7, 0);
      // The column from top down to bottom (both in the segment): pixel k takes the shade after k
      // steps.
      const u32 n = (bottom - top) / 320u + 1u;
      // The shade is bits 8..15 of the accumulator, which the bits above leave alone, so it is kept in
      // 32 bits.
      u32 acc = Wrap16(top_shade << 8);
      u8* to = work_a + top;
      u8* const end = to + 320 * n;
      // Four rows per pass, the rest singly below. A negative step works through wrap-around: -64
      // is 65472, and (40 << 8) + 65472 = 75712, whose bits 8..15 are 39.
      for (; to + 4 * 320 <= end; to += 4 * 320) {
        to[0] = Wrap8(acc >> 8);
        to[320] = Wrap8((acc + step) >> 8);
        to[640] = Wrap8((acc + 2u * step) >> 8);
        to[960] = Wrap8((acc + 3u * step) >> 8);
        acc += 4u * step;
      }
      for (; to < end; to += 320) {
        *to = Wrap8(acc >> 8);
        acc += step;
      }
      pixels += n;
    }
    machine.Cycles(cost::kQuadColumnSetup);
    ++k;
    ++x;
  } while (x < x_end);
  machine.Cycles(pixels * cost::kQuadSpanPixel);
  machine.ChargeRamBytes(pixels);
}

void QuadRasteriser::GouraudQuadToScreen(s16 x1, s16 y1, s16 c1, s16 x2, s16 y2, s16 c2, s16 x3, s16 y3, s16 c3, s16 x4,
                                         s16 y4, s16 c4) {
  const s16 args[12] = {x1, y1, c1, x2, y2, c2, x3, y3, c3, x4, y4, c4};
  u16 xmin, xmax;
  const u16 start = SetUp(args, 1000, 0, xmin, xmax);
  WalkChain(Arith::kScreen, start, +1, xmax, kTopRowOffset, kTopShade, kTopY);
  WalkChain(Arith::kScreen, start, -1, xmax, kBottomRowOffset, kBottomShade, kBottomY);

  u16 k = 0;
  for (u16 bx = xmin; bx < xmax; ++bx, ++k) {
    const u16 x = Wrap16(bx - 1000);
    u16 off = Wrap16(W(Wrap16(kTopRowOffset + 2 * k)) + x);
    const u16 bottom = Wrap16(W(Wrap16(kBottomRowOffset + 2 * k)) + x);
    u16 len = Wrap16(W(Wrap16(kBottomY + 2 * k)) - W(Wrap16(kTopY + 2 * k)));
    if (len == 0) len = 1;
    const u16 top_shade = W(Wrap16(kTopShade + 2 * k));
    const u16 bottom_shade = W(Wrap16(kBottomShade + 2 * k));
    const u16 step = Step16(top_shade, bottom_shade, len, 8, 0);
    u16 acc = Wrap16(top_shade << 8);
    machine.Cycles(cost::kQuadColumnSetup);
    // The column top down: pixels until the offset reaches the bottom, at least one (a column that
    // would wrap past 64 KB first is counted pixel by pixel), stored as spans of single-pixel rows.
    u32 pixels;
    // With bottom at most 65216, adding 320 to an offset below it cannot wrap, so a rounded-up
    // division gives the count: 5221 to 58981 is 168 pixels.
    if (off < bottom && bottom <= 0x10000u - 320u) {
      pixels = (bottom - off + 319u) / 320u;
    } else {
      pixels = 0;
      u16 o = off;
      do {
        o = Wrap16(o + 320);
        ++pixels;
      } while (o < bottom);
    }
    u8 column[256];
    // Chunks of up to 256 rows; acc carries over between them, so the shade runs on. The inner k
    // hides the table index k.
    for (u32 done = 0; done < pixels;) {
      const u16 n = Wrap16(std::min<u32>(pixels - done, sizeof column));
      for (u32 k = 0; k < n; ++k) {
        // Steps before storing, so the top pixel is already one step past top_shade, whereas
        // GouraudQuad stores top_shade first.
        acc = Wrap16(acc + step);
        column[k] = Wrap8(acc >> 8);
      }
      machine.WriteSpan(kVideoMem, Wrap16(off + 320u * done), pc::SpanShape{1, n, 320}, column);
      done += n;
    }
    machine.Cycles(pixels * cost::kQuadSpanPixel);
  }
}

}  // namespace dawnsight
