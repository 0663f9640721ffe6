/*
 * Draws per-frame effect pictures: a zoom handed on to the shared ZoomBlit, a rotating and scaling
 * texture copy, a plasma for unchained video memory and a starfield. The plasma reads its sine
 * table from work buffer A and keeps four phases in PlasmaPhase between frames. The star records
 * live in the same buffer; StarfieldInit must clear them before the first StarfieldStep, which
 * finds distance 0 in each and has ResetStar place the star.
 */
#include "dawnsight/gfx/kernels.h"

#include <algorithm>
#include <cstring>

#include "dawnsight/gfx/blit.h"
#include "dawnsight/gfx/cost.h"
#include "dawnsight/wrap.h"
#include "platform/bytes.h"

namespace dawnsight {

void Kernels::ZoomBlit(u16 width, u16 srcX, u16 srcY, u16 srcSeg, u16 dstSeg) {
  dawnsight::ZoomBlit(machine, width, srcX, srcY, srcSeg, dstSeg);
}

void Kernels::RotoZoomClipped(u16 x, u16 y, u16 width, u16 height, u16 angle, u16 zoom, u16 srcSeg, u16 dstSeg) {
  Buffer src = gfx.vga.Seg(srcSeg);
  Buffer dst = gfx.vga.Seg(dstSeg);
  const u8 a = Wrap8(angle);
  const s16 sz = Signed16(Signed16(Sine(machine, a) * Signed16(zoom)) >> 6);
  const s16 cz = Signed16(Signed16(Sine(machine, Wrap16(a + 64)) * Signed16(zoom)) >> 6);
  s16 u = Signed16((Signed16(-Signed16(width)) >> 1) * sz);
  s16 v = Signed16((Signed16(-Signed16(height)) >> 1) * cz);
  // Both coordinates sit in one 32-bit value, v in the high word and u in the low, each with 8
  // fraction bits, so one addition moves both; a carry out of u adds 1/256 to v.
  const u32 step = (static_cast<u32>(Wrap16(cz)) << 16) | Wrap16(sz);
  machine.Cycles(cost::kCallOverhead);
  for (u16 r = 0; r < height; ++r) {
    const u32 acc = (static_cast<u32>(Wrap16(v)) << 16) | Wrap16(u);
    u16 off = Off((y + r) * 320u + x + width - 1u);
    machine.Cycles(cost::kRowSetup + width * (cost::kRotoZoomPerPixel + 1));
    if (src.ram()) machine.ChargeRamBytes(width);
    if (dst.ram()) machine.ChargeRamBytes(width);
    // The row from right to left.
    // Pixel i takes the accumulator after i + 1 steps.
    WithReader(src, [&](auto get) {
      PutRow(dst, off, width, true, src.CanBatchInto(dst), [get, at = acc, step](u32) mutable {
        at += step;
        const u16 row = Wrap16(at >> 24);
        const u16 col = Wrap16((at >> 8) & 0xFF);
        // The column is a byte, so the source repeats every 256 pixels across. A v just below zero
        // gives colour 0 too: FF00h is row 255.
        return row > 200 ? u8{0} : get(Off(row * 320u + col));
      });
    });
    // Along a row the source point moves by (sz, cz); from row to row it moves by (cz, -sz), at a
    // right angle to that.
    u = Signed16(u + cz);
    v = Signed16(v - sz);
  }
}

void Kernels::ResetPlasmaPhases() { PlasmaPhase = {0, 0, 0, 0}; }

void Kernels::PlasmaUnchained(u16 x, u16 y, u16 words, u8 rows, u16 colStep0, u16 colStep1, u16 rowStep0, u16 rowStep1,
                              u16 frameStep2, u16 frameStep3, u16 frameStep0, u16 frameStep1, u16) {
  u8 a = PlasmaPhase[0];
  u8 b = PlasmaPhase[1];
  u16 offset = Off(y * 80u + x);
  u8 rows_left = rows;
  const u8* sine = machine.Ram(kWorkA) + kSineCopy;
  // Every row starts its column phases where the frame's are, so the columns' part of each word is the
  // same on every row: sine[c] + sine[d] for word k, which word k + 256 repeats. Here it is four times
  // over, as the word's byte lands in a 2x2 tile.
  u8 columns[4 * 256];
  {
    u8 c = PlasmaPhase[2];
    u8 d = PlasmaPhase[3];
    const u8 step_c = Wrap8(colStep0), step_d = Wrap8(colStep1);
    for (u32 k = 0; k < std::min<u32>(words, 256); ++k) {
      std::memset(columns + 4 * k, Wrap8(sine[c] + sine[d]), 4);
      c = Wrap8(c + step_c);
      d = Wrap8(d + step_d);
    }
  }
  machine.Cycles(cost::kCallOverhead);
  // The count is tested after the pass, so rows = 0 runs 256 passes.
  do {
    const u16 row_start = offset;
    machine.Cycles(cost::kRowSetup + words * cost::kPlasmaPerWord);
    // Each word stored twice, on this row and four rows down: a span of 2x2 tiles, in chunks of 256
    // words.
    const u8 row_sum = Wrap8(sine[a] + sine[b]);  // the row phases' part, mod 256
    u8 tiles[4 * 256];
    for (u16 w = 0; w < words;) {
      const u16 n = Wrap16(std::min<u32>(words - w, 256));
      for (u32 j = 0; j < 4u * n; ++j) tiles[j] = Wrap8(row_sum + columns[j]);
      machine.WriteSpan(kVideoMem, offset, pc::SpanShape{2, 2, 320, n, 2}, tiles);
      offset = Off(offset + 2u * n);
      w = Wrap16(w + n);
    }
    offset = Off(row_start + 640u);
    a = Wrap8(a + rowStep0);
    b = Wrap8(b + rowStep1);
  } while (--rows_left != 0);
  PlasmaPhase[2] = Wrap8(PlasmaPhase[2] + frameStep2);
  PlasmaPhase[3] = Wrap8(PlasmaPhase[3] + frameStep3);
  PlasmaPhase[0] = Wrap8(PlasmaPhase[0] + frameStep0);
  PlasmaPhase[1] = Wrap8(PlasmaPhase[1] + frameStep1);
}

void Kernels::StarfieldInit(u16 n) {
  // Entry 255 gets grey 3 and entry 240 grey 63, so a star brightens as its distance shrinks:
  // StarfieldStep gives distance 100 entry 246, which is grey 39.
  for (u8 i = 1; i <= 16; ++i) {
    const u8 v = Wrap8(4 * i - 1);
    gfx.palette.SetDacColor(Wrap8(256 - i), v, v, v);
  }
  u8* work_a = machine.Ram(kWorkA);
  const u16 words = Wrap16(5 * n);
  for (u32 w = 0; w < words; ++w) pc::SetWordAt(work_a, Off(kStarTable + 2 * w), 0);
  machine.Cycles(cost::kCallOverhead + words * cost::kRepMovswPerWord);
  machine.ChargeRamBytes(2 * words);
}

// The offset last drawn, at rec + 6, is left alone: the old pixel stays on the screen until the
// star is next plotted, and StarfieldStep needs the offset to erase it.
void Kernels::ResetStar(u16 rec) {
  u8* work_a = machine.Ram(kWorkA);
  pc::SetWordAt(work_a, rec, 100);
  pc::SetWordAt(work_a, Off(rec + 2u), Wrap16((gfx.vga.NextRandom() >> 10) - 32));
  pc::SetWordAt(work_a, Off(rec + 4u), Wrap16((gfx.vga.NextRandom() >> 10) - 32));
}

void Kernels::StarfieldStep(u16 count, u16 speed, u16, u16, u16 scale) {
  u8* work_a = machine.Ram(kWorkA);
  machine.Cycles(cost::kCallOverhead);
  for (u16 k = 0; k < count; ++k) {
    const u16 rec = Off(kStarTable + kStarRecord * k);
    machine.Cycles(cost::kStarPerStar);
    machine.ChargeRamBytes(kStarRecord);
    u16 z = pc::WordAt(work_a, rec);
    if (z <= 3) {
      ResetStar(rec);
      continue;
    }
    z = Wrap16(z - speed);
    pc::SetWordAt(work_a, rec, z);
    // The product is cut to 16 bits before the division. A word of 20 with scale 100 and distance
    // 50 gives 2000, then 40, so the star stands at column 200.
    const s16 sx_num = Signed16(Signed16(pc::WordAt(work_a, Off(rec + 2u))) * Signed16(scale));
    const s16 sy_num = Signed16(Signed16(pc::WordAt(work_a, Off(rec + 4u))) * Signed16(scale));
    const s32 divisor = Signed16(z);
    if (divisor == 0) {
      // A divisor of 0 (a speed above 3) would trap: the star starts again instead.
      ResetStar(rec);
      continue;
    }
    const u16 sx = Wrap16(Signed16(sx_num / divisor) + 160);
    const u16 sy = Wrap16(Signed16(sy_num / divisor) + 100);
    // The values are unsigned here, so -5 arrives as 65531 and fails the upper limit.
    if (sx > 320 || sx < 1 || sy > 200 || sy < 1) {
      ResetStar(rec);
      continue;
    }
    // The old pixel is cleared first; in the other order a star that has not moved would erase
    // itself.
    machine.Poke(kVideoMem, pc::WordAt(work_a, Off(rec + 6u)), 0);
    const u16 off = Off(sy * 320u + sx);
    pc::SetWordAt(work_a, Off(rec + 6u), off);
    machine.Poke(kVideoMem, off, Wrap8(240 + (z >> 4)));
  }
}

}  // namespace dawnsight
