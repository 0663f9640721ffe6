#include "dawnsight/gfx/kernels.h"

#include <algorithm>
#include <cstring>

#include "dawnsight/gfx/blit.h"
#include "dawnsight/gfx/cost.h"
#include "platform/bytes.h"

namespace dawnsight {

void Kernels::ZoomBlit(uint16_t width, uint16_t srcX, uint16_t srcY, uint16_t srcSeg, uint16_t dstSeg) {
  dawnsight::ZoomBlit(machine, width, srcX, srcY, srcSeg, dstSeg);
}

void Kernels::RotoZoomClipped(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t angle,
                              uint16_t zoom, uint16_t srcSeg, uint16_t dstSeg) {
  Buffer src = gfx.vga.Seg(srcSeg);
  Buffer dst = gfx.vga.Seg(dstSeg);
  const uint8_t a = static_cast<uint8_t>(angle);
  const int16_t sz = static_cast<int16_t>(static_cast<int16_t>(Sine(machine, a) * static_cast<int16_t>(zoom)) >> 6);
  const int16_t cz =
      static_cast<int16_t>(static_cast<int16_t>(Sine(machine, static_cast<uint16_t>(a + 64)) * static_cast<int16_t>(zoom)) >> 6);
  int16_t u = static_cast<int16_t>((static_cast<int16_t>(-static_cast<int16_t>(width)) >> 1) * sz);
  int16_t v = static_cast<int16_t>((static_cast<int16_t>(-static_cast<int16_t>(height)) >> 1) * cz);
  const uint32_t step = (static_cast<uint32_t>(static_cast<uint16_t>(cz)) << 16) | static_cast<uint16_t>(sz);
  machine.Cycles(cost::kCallOverhead);
  for (uint16_t r = 0; r < height; ++r) {
    const uint32_t acc = (static_cast<uint32_t>(static_cast<uint16_t>(v)) << 16) | static_cast<uint16_t>(u);
    uint16_t off = Off((y + r) * 320u + x + width - 1u);
    machine.Cycles(cost::kRowSetup + width * (cost::kRotoZoomPerPixel + 1));
    if (src.ram()) machine.ChargeRamBytes(width);
    if (dst.ram()) machine.ChargeRamBytes(width);
    // The row from right to left.
    // Pixel i takes the accumulator after i + 1 steps (the closure keeps copies, so the loop holds them
    // in registers).
    PutRow(dst, off, width, true, src.CanBatchInto(dst), [src, acc, step](uint32_t i) {
      const uint32_t at = acc + (i + 1) * step;
      const uint16_t row = static_cast<uint16_t>(at >> 24);
      const uint16_t col = static_cast<uint16_t>((at >> 8) & 0xFF);
      return row > 200 ? uint8_t{0} : src.Get(Off(row * 320u + col));
    });
    u = static_cast<int16_t>(u + cz);
    v = static_cast<int16_t>(v - sz);
  }
}

void Kernels::ResetPlasmaPhases() { PlasmaPhase = {0, 0, 0, 0}; }

void Kernels::PlasmaUnchained(uint16_t x, uint16_t y, uint16_t words, uint8_t rows, uint16_t colStep0,
                              uint16_t colStep1, uint16_t rowStep0, uint16_t rowStep1, uint16_t frameStep2,
                              uint16_t frameStep3, uint16_t frameStep0, uint16_t frameStep1, uint16_t) {
  uint8_t a = PlasmaPhase[0];
  uint8_t b = PlasmaPhase[1];
  uint16_t offset = Off(y * 80u + x);
  uint8_t rows_left = rows;
  machine.Cycles(cost::kCallOverhead);
  do {
    uint8_t c = PlasmaPhase[2];
    uint8_t d = PlasmaPhase[3];
    const uint16_t row_start = offset;
    machine.Cycles(cost::kRowSetup + words * cost::kPlasmaPerWord);
    // Each word stored twice, on this row and four rows down: a span of 2x2 tiles, in chunks.
    uint8_t tiles[4 * 256];
    const uint8_t* sine = machine.Ram(kWorkA) + kSineCopy;
    const uint8_t row_sum = static_cast<uint8_t>(sine[a] + sine[b]);  // the row phases' part, mod 256
    for (uint16_t w = 0; w < words;) {
      const uint16_t n = static_cast<uint16_t>(std::min<uint32_t>(words - w, 256));
      const uint16_t at = offset;
      for (uint16_t k = 0; k < n; ++k) {
        const uint8_t value = static_cast<uint8_t>(row_sum + sine[c] + sine[d]);
        std::memset(tiles + 4 * k, value, 4);
        offset = Off(offset + 2u);
        c = static_cast<uint8_t>(c + colStep0);
        d = static_cast<uint8_t>(d + colStep1);
      }
      machine.WriteSpan(kVideoMem, at, pc::SpanShape{2, 2, 320, n, 2}, tiles);
      w = static_cast<uint16_t>(w + n);
    }
    offset = Off(row_start + 640u);
    a = static_cast<uint8_t>(a + rowStep0);
    b = static_cast<uint8_t>(b + rowStep1);
  } while (--rows_left != 0);
  PlasmaPhase[2] = static_cast<uint8_t>(PlasmaPhase[2] + frameStep2);
  PlasmaPhase[3] = static_cast<uint8_t>(PlasmaPhase[3] + frameStep3);
  PlasmaPhase[0] = static_cast<uint8_t>(PlasmaPhase[0] + frameStep0);
  PlasmaPhase[1] = static_cast<uint8_t>(PlasmaPhase[1] + frameStep1);
}

void Kernels::StarfieldInit(uint16_t n) {
  for (uint8_t i = 1; i <= 16; ++i) {
    const uint8_t v = static_cast<uint8_t>(4 * i - 1);
    gfx.palette.SetDacColor(static_cast<uint8_t>(256 - i), v, v, v);
  }
  uint8_t* work_a = machine.Ram(kWorkA);
  const uint16_t words = static_cast<uint16_t>(5 * n);
  for (uint32_t w = 0; w < words; ++w) pc::SetWordAt(work_a, Off(kStarTable + 2 * w), 0);
  machine.Cycles(cost::kCallOverhead + words * cost::kRepMovswPerWord);
  machine.ChargeRamBytes(2 * words);
}

void Kernels::ResetStar(uint16_t rec) {
  uint8_t* work_a = machine.Ram(kWorkA);
  pc::SetWordAt(work_a, rec, 100);
  pc::SetWordAt(work_a, Off(rec + 2u), static_cast<uint16_t>((gfx.vga.NextRandom() >> 10) - 32));
  pc::SetWordAt(work_a, Off(rec + 4u), static_cast<uint16_t>((gfx.vga.NextRandom() >> 10) - 32));
}

void Kernels::StarfieldStep(uint16_t count, uint16_t speed, uint16_t, uint16_t, uint16_t scale) {
  uint8_t* work_a = machine.Ram(kWorkA);
  machine.Cycles(cost::kCallOverhead);
  for (uint16_t k = 0; k < count; ++k) {
    const uint16_t rec = Off(kStarTable + kStarRecord * k);
    machine.Cycles(cost::kStarPerStar);
    machine.ChargeRamBytes(kStarRecord);
    uint16_t z = pc::WordAt(work_a, rec);
    if (z <= 3) {
      ResetStar(rec);
      continue;
    }
    z = static_cast<uint16_t>(z - speed);
    pc::SetWordAt(work_a, rec, z);
    const int16_t sx_num = static_cast<int16_t>(static_cast<int16_t>(pc::WordAt(work_a, Off(rec + 2u))) * static_cast<int16_t>(scale));
    const int16_t sy_num = static_cast<int16_t>(static_cast<int16_t>(pc::WordAt(work_a, Off(rec + 4u))) * static_cast<int16_t>(scale));
    const int32_t divisor = static_cast<int16_t>(z);
    if (divisor == 0) {
      // A divisor of 0 (a speed above 3) would trap: the star starts again instead.
      ResetStar(rec);
      continue;
    }
    const uint16_t sx = static_cast<uint16_t>(static_cast<int16_t>(sx_num / divisor) + 160);
    const uint16_t sy = static_cast<uint16_t>(static_cast<int16_t>(sy_num / divisor) + 100);
    if (sx > 320 || sx < 1 || sy > 200 || sy < 1) {
      ResetStar(rec);
      continue;
    }
    machine.Poke(kVideoMem, pc::WordAt(work_a, Off(rec + 6u)), 0);
    const uint16_t off = Off(sy * 320u + sx);
    pc::SetWordAt(work_a, Off(rec + 6u), off);
    machine.Poke(kVideoMem, off, static_cast<uint8_t>(240 + (z >> 4)));
  }
}

}  // namespace dawnsight
