#include "dawnsight/parts/quad.h"

#include <algorithm>
#include <cstring>

#include "dawnsight/gfx/cost.h"
#include "dawnsight/gfx/vga.h"
#include "platform/bytes.h"

namespace dawnsight {

namespace {

// ((b - a) shl bits) div n, negated when b is not above a (unsigned), in 16 bits; plus adds the extra unit.
uint16_t Step16(uint16_t a, uint16_t b, uint16_t n, int bits, uint16_t plus) {
  if (b > a) return static_cast<uint16_t>(static_cast<uint16_t>((b + plus - a) << bits) / n);
  return static_cast<uint16_t>(-static_cast<uint16_t>(static_cast<uint16_t>((a - b + plus) << bits) / n));
}

}  // namespace

uint16_t QuadRasteriser::W(uint16_t off) { return pc::WordAt(tables_, off); }

void QuadRasteriser::SetW(uint16_t off, uint16_t v) { pc::SetWordAt(tables_, off, v); }

uint16_t QuadRasteriser::SetUp(const int16_t (&args)[12], uint16_t bias_x, uint16_t bias_y, uint16_t& xmin,
                               uint16_t& xmax) {
  tables_ = machine.Ram(kWorkB);
  std::memset(tables_ + 2, 0, 100);
  for (uint16_t v = 0; v < 4; ++v) {
    const uint16_t rec = static_cast<uint16_t>(kVertexRecords + 8 * v);
    SetW(rec, static_cast<uint16_t>(v + 1));
    SetW(rec + 2, static_cast<uint16_t>(args[3 * v + 1] + bias_y));
    SetW(rec + 4, static_cast<uint16_t>(args[3 * v] + bias_x));
    SetW(rec + 6, static_cast<uint16_t>(args[3 * v + 2]));
  }
  // Insertion pass: each vertex enters at slot 0 and moves up past every key it is not below.
  for (uint16_t v = 0; v < 4; ++v) {
    const uint16_t rec = static_cast<uint16_t>(kVertexRecords + 8 * v);
    SetW(kSortSlots + 0, W(rec));
    SetW(kSortSlots + 2, W(rec + 4));
    SetW(kSortSlots + 4, W(rec + 2));
    SetW(kSortSlots + 6, W(rec + 6));
    for (uint16_t k = 0; k < 4; ++k) {
      const uint16_t s = static_cast<uint16_t>(kSortSlots + 8 * k);
      if (W(s + 2) >= W(s + 10)) {
        for (uint16_t i = 0; i < 8; i += 2) {
          const uint16_t t = W(s + i);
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

QuadRasteriser::Corner QuadRasteriser::CornerOf(uint16_t id) {
  const uint16_t rec = static_cast<uint16_t>(kVertexRecords + 8 * (id - 1));
  return Corner{W(rec + 2), W(rec + 4), W(rec + 6)};
}

uint16_t QuadRasteriser::EdgeWalk(Arith arith, uint16_t ia, uint16_t ib, uint16_t row_table, uint16_t shade_table,
                                  uint16_t y_table, uint16_t k) {
  const Corner a = CornerOf(ia);
  const Corner b = CornerOf(ib);
  uint16_t n = static_cast<uint16_t>(b.x - a.x);
  if (n == 0) n = 1;
  machine.Cycles(n * cost::kQuadEdgeEntry + 2 * 24);
  if (arith == Arith::kClipped) {
    const uint16_t shade_step = Step16(a.c, b.c, n, 7, 0);
    int32_t y_step;
    if (b.y > a.y) {
      y_step = static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(b.y - a.y)) << 9) / n);
    } else {
      y_step = -static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint16_t>(a.y - b.y)) << 9) / n);
    }
    int32_t y_acc = n;
    uint16_t shade_acc = 0;
    for (uint32_t j = 0; j < n; ++j) {
      y_acc += y_step;
      shade_acc = static_cast<uint16_t>(shade_acc + shade_step);
      const uint16_t y = static_cast<uint16_t>((y_acc >> 9) + a.y);
      SetW(static_cast<uint16_t>(y_table + 2 * k), y);
      int16_t row = static_cast<int16_t>(y - 2000);
      if (row < 0) row = 0;
      if (row > 200) row = 200;
      SetW(static_cast<uint16_t>(row_table + 2 * k), static_cast<uint16_t>(row * 320));
      SetW(static_cast<uint16_t>(shade_table + 2 * k),
           static_cast<uint16_t>((static_cast<int16_t>(shade_acc) >> 7) + a.c));
      ++k;
    }
  } else {
    const uint16_t shade_step = Step16(a.c, b.c, n, 6, 1);
    const uint16_t y_step = Step16(a.y, b.y, n, 6, 1);
    uint16_t y_acc = 0;
    uint16_t shade_acc = 0;
    for (uint32_t j = 0; j < n; ++j) {
      y_acc = static_cast<uint16_t>(y_acc + y_step);
      shade_acc = static_cast<uint16_t>(shade_acc + shade_step);
      const uint16_t y = static_cast<uint16_t>((static_cast<int16_t>(y_acc) >> 6) + a.y);
      SetW(static_cast<uint16_t>(y_table + 2 * k), y);
      const uint16_t row = y < 200 ? y : 200;
      SetW(static_cast<uint16_t>(row_table + 2 * k), static_cast<uint16_t>(row * 320));
      SetW(static_cast<uint16_t>(shade_table + 2 * k),
           static_cast<uint16_t>((static_cast<int16_t>(shade_acc) >> 6) + a.c));
      ++k;
    }
  }
  return k;
}

void QuadRasteriser::WalkChain(Arith arith, uint16_t start, int dir, uint16_t xmax, uint16_t row_table,
                               uint16_t shade_table, uint16_t y_table) {
  uint16_t k = 0;
  uint16_t a = start;
  // Four edges at most: a chain ends at a corner on the right edge of the x range.
  for (int edges = 0; edges < 4; ++edges) {
    const uint16_t b = static_cast<uint16_t>(dir > 0 ? (a % 4) + 1 : ((a + 2) % 4) + 1);
    k = EdgeWalk(arith, a, b, row_table, shade_table, y_table, k);
    if (CornerOf(b).x == xmax) break;
    a = b;
  }
}

void QuadRasteriser::GouraudQuad(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2, int16_t x3,
                                 int16_t y3, int16_t c3, int16_t x4, int16_t y4, int16_t c4) {
  const int16_t args[12] = {x1, y1, c1, x2, y2, c2, x3, y3, c3, x4, y4, c4};
  uint16_t xmin, xmax;
  const uint16_t start = SetUp(args, 2000, 2000, xmin, xmax);
  WalkChain(Arith::kClipped, start, +1, xmax, kTopRowOffset, kTopShade, kTopY);
  WalkChain(Arith::kClipped, start, -1, xmax, kBottomRowOffset, kBottomShade, kBottomY);

  if (static_cast<int16_t>(xmax) < 2000 || static_cast<int16_t>(xmin) > 2320) return;
  uint16_t k = 0;
  if (static_cast<int16_t>(xmin) < 2000) {
    k = static_cast<uint16_t>(2000 - xmin);
    xmin = 2000;
  }
  if (static_cast<int16_t>(xmax) >= 2320) xmax = 2320;

  uint8_t* work_a = machine.Ram(kWorkA);
  int16_t x = static_cast<int16_t>(xmin - 2000);
  const int16_t x_end = static_cast<int16_t>(xmax - 2001);
  int64_t pixels = 0;
  do {
    const uint16_t top = static_cast<uint16_t>(W(static_cast<uint16_t>(kTopRowOffset + 2 * k)) + x);
    const uint16_t bottom = static_cast<uint16_t>(W(static_cast<uint16_t>(kBottomRowOffset + 2 * k)) + x);
    if (top < bottom) {
      uint16_t len = static_cast<uint16_t>(W(static_cast<uint16_t>(kBottomY + 2 * k)) -
                                           W(static_cast<uint16_t>(kTopY + 2 * k)));
      if (len == 0) len = 1;
      const uint16_t top_shade = W(static_cast<uint16_t>(kTopShade + 2 * k));
      const uint16_t bottom_shade = W(static_cast<uint16_t>(kBottomShade + 2 * k));
      const uint16_t step = Step16(top_shade, bottom_shade, len, 7, 0);
      uint16_t acc = static_cast<uint16_t>(top_shade << 8);
      for (uint32_t off = top; off <= bottom; off += 320) {
        work_a[off] = static_cast<uint8_t>(acc >> 8);
        acc = static_cast<uint16_t>(acc + step);
        ++pixels;
      }
    }
    machine.Cycles(cost::kQuadColumnSetup);
    ++k;
    ++x;
  } while (x < x_end);
  machine.Cycles(pixels * cost::kQuadSpanPixel);
  machine.ChargeRamBytes(pixels);
}

void QuadRasteriser::GouraudQuadToScreen(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2,
                                         int16_t x3, int16_t y3, int16_t c3, int16_t x4, int16_t y4, int16_t c4) {
  const int16_t args[12] = {x1, y1, c1, x2, y2, c2, x3, y3, c3, x4, y4, c4};
  uint16_t xmin, xmax;
  const uint16_t start = SetUp(args, 1000, 0, xmin, xmax);
  WalkChain(Arith::kScreen, start, +1, xmax, kTopRowOffset, kTopShade, kTopY);
  WalkChain(Arith::kScreen, start, -1, xmax, kBottomRowOffset, kBottomShade, kBottomY);

  uint16_t k = 0;
  for (uint16_t bx = xmin; bx < xmax; ++bx, ++k) {
    const uint16_t x = static_cast<uint16_t>(bx - 1000);
    uint16_t off = static_cast<uint16_t>(W(static_cast<uint16_t>(kTopRowOffset + 2 * k)) + x);
    const uint16_t bottom = static_cast<uint16_t>(W(static_cast<uint16_t>(kBottomRowOffset + 2 * k)) + x);
    uint16_t len = static_cast<uint16_t>(W(static_cast<uint16_t>(kBottomY + 2 * k)) -
                                         W(static_cast<uint16_t>(kTopY + 2 * k)));
    if (len == 0) len = 1;
    const uint16_t top_shade = W(static_cast<uint16_t>(kTopShade + 2 * k));
    const uint16_t bottom_shade = W(static_cast<uint16_t>(kBottomShade + 2 * k));
    const uint16_t step = Step16(top_shade, bottom_shade, len, 8, 0);
    uint16_t acc = static_cast<uint16_t>(top_shade << 8);
    machine.Cycles(cost::kQuadColumnSetup);
    // The column top down: pixels until the offset reaches the bottom, at least one (a column that
    // would wrap past 64 KB first is counted pixel by pixel), stored as spans of single-pixel rows.
    uint32_t pixels;
    if (off < bottom && bottom <= 0x10000u - 320u) {
      pixels = (bottom - off + 319u) / 320u;
    } else {
      pixels = 0;
      uint16_t o = off;
      do {
        o = static_cast<uint16_t>(o + 320);
        ++pixels;
      } while (o < bottom);
    }
    uint8_t column[256];
    for (uint32_t done = 0; done < pixels;) {
      const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(pixels - done, sizeof column));
      for (uint16_t k = 0; k < n; ++k) {
        acc = static_cast<uint16_t>(acc + step);
        column[k] = static_cast<uint8_t>(acc >> 8);
      }
      machine.WriteSpan(kVideoMem, static_cast<uint16_t>(off + 320u * done), pc::SpanShape{1, n, 320}, column);
      done += n;
    }
    machine.Cycles(pixels * cost::kQuadSpanPixel);
  }
}

}  // namespace dawnsight
