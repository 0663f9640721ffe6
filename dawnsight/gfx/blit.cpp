#include "dawnsight/gfx/blit.h"

#include <algorithm>
#include <cstring>

#include "dawnsight/gfx/cost.h"

namespace dawnsight {

namespace {

constexpr uint16_t kLastRowStart = 63680;  // row 199, column 0

}  // namespace


void ZoomBlit(pc::Machine& machine, uint16_t width, uint16_t srcX, uint16_t srcY, uint16_t srcSeg, uint16_t dstSeg) {
  Buffer src(machine, srcSeg);
  Buffer dst(machine, dstSeg);
  const uint16_t step = static_cast<uint16_t>(320u * 128u / width);
  const bool whole_blocks = width >= 640;
  machine.Cycles(cost::kCallOverhead);
  for (uint16_t j = 0; j <= 200; j = static_cast<uint16_t>(j + 2)) {
    const uint16_t source_row = static_cast<uint16_t>(static_cast<uint16_t>(step * j) / 128 + srcY);
    const uint16_t row_start = Off(source_row * 320u + srcX);
    const uint16_t d = Off(j * 320u);
    uint16_t acc = 0;
    machine.Cycles(cost::kRowSetup + 160 * cost::kZoomBlitPerBlock);
    machine.ChargeRamBytes(src.ram() ? 4 * 160 : 0);
    // The row pair as 160 tiles of 2x2 pixels, each stored upper pair first (a span when the source is
    // a work buffer, whose reads take no time of their own, apart from the target; a zoom within one
    // buffer reads what its earlier tiles stored, so it goes tile by tile).
    const bool batch = src.CanBatchInto(dst);
    uint8_t tiles[640];
    for (uint16_t i = 0; i < 320; i = static_cast<uint16_t>(i + 2)) {
      const uint16_t so = Off(row_start + acc / 128u);
      uint8_t u0 = src.Get(so), u1 = src.Get(Off(so + 1u));
      uint8_t l0 = src.Get(Off(so + 320u)), l1 = src.Get(Off(so + 321u));
      if (whole_blocks) {
        u1 = u0;
        l0 = u0;
        l1 = u0;
      }
      if (batch) {
        uint8_t* t = tiles + 2 * i;
        t[0] = u0;
        t[1] = u1;
        t[2] = l0;
        t[3] = l1;
      } else {
        dst.Put(Off(d + i), u0);
        dst.Put(Off(d + i + 1u), u1);
        dst.Put(Off(d + i + 320u), l0);
        dst.Put(Off(d + i + 321u), l1);
      }
      acc = static_cast<uint16_t>(acc + 2 * step);
    }
    if (batch) dst.WriteSpan(d, pc::SpanShape{2, 2, 320, 160, 2}, tiles);
  }
}

void Blits::SineWarpToScreen(uint16_t phaseA, uint16_t, uint16_t stepA, uint16_t phaseB, uint16_t,
                             uint16_t stepB, uint16_t source) {
  Buffer src = vga.Seg(source);
  Buffer screen = vga.Seg(kVideoMem);
  uint8_t a = static_cast<uint8_t>(phaseA);
  machine.Cycles(cost::kCallOverhead);
  for (uint16_t x0 = 0; x0 < 320; x0 = static_cast<uint16_t>(x0 + 2)) {
    a = static_cast<uint8_t>(a + stepA);
    const uint16_t row_shift = static_cast<uint16_t>((Sine(machine, a) + 64) / 4);
    uint8_t p = static_cast<uint8_t>(phaseB);
    machine.Cycles(cost::kRowSetup + 100 * cost::kSineWarpPerBlock);
    machine.ChargeRamBytes(100 * 5);
    // The column pair as 200 rows of 2 pixels (a span when the source is a work buffer).
    uint8_t column[400];
    for (uint16_t y0 = 0; y0 < 200; y0 = static_cast<uint16_t>(y0 + 2)) {
      const uint16_t col_shift = static_cast<uint16_t>((Sine(machine, p) + 64) / 4);
      p = static_cast<uint8_t>(p + stepB);
      const uint16_t s = Off((row_shift + y0) * 320u + x0 + col_shift);
      const uint16_t d = Off(y0 * 320u + x0);
      if (src.ram()) {
        uint8_t* c = column + 2 * y0;
        c[0] = src.Get(s);
        c[1] = src.Get(Off(s + 1u));
        c[2] = src.Get(Off(s + 320u));
        c[3] = src.Get(Off(s + 321u));
        continue;
      }
      screen.Put(d, src.Get(s));
      screen.Put(Off(d + 1u), src.Get(Off(s + 1u)));
      screen.Put(Off(d + 320u), src.Get(Off(s + 320u)));
      screen.Put(Off(d + 321u), src.Get(Off(s + 321u)));
    }
    if (src.ram()) screen.WriteSpan(x0, pc::SpanShape{2, 200, 320}, column);
  }
}

void Blits::QuarterAddSegment(uint16_t buffer, uint16_t k) {
  Buffer b = vga.Seg(buffer);
  machine.Cycles(65536 * cost::kSegmentOpPerByte);
  if (b.ram()) machine.ChargeRamBytes(2 * 65536);
  for (uint32_t off = 0; off < 65536; ++off) {
    b.Put(Off(off), static_cast<uint8_t>(b.Get(Off(off)) / 4 + k));
  }
}

void Blits::AddSegment(uint16_t buffer, uint16_t k) {
  Buffer b = vga.Seg(buffer);
  machine.Cycles(65536 * cost::kSegmentOpPerByte);
  if (b.ram()) machine.ChargeRamBytes(2 * 65536);
  for (uint32_t off = 0; off < 65536; ++off) b.Put(Off(off), static_cast<uint8_t>(b.Get(Off(off)) + k));
}

void Blits::SubSegment(uint16_t buffer, uint16_t k) {
  Buffer b = vga.Seg(buffer);
  machine.Cycles(65536 * cost::kSegmentOpPerByte);
  if (b.ram()) machine.ChargeRamBytes(2 * 65536);
  for (uint32_t off = 0; off < 65536; ++off) b.Put(Off(off), static_cast<uint8_t>(b.Get(Off(off)) - k));
}

void Blits::AverageToScreen(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t target, uint16_t words,
                            uint16_t rows, uint16_t source) {
  Buffer src = vga.Seg(source);
  Buffer screen = vga.Seg(kVideoMem);
  uint16_t s1 = Off(y1 * 320u + x1);
  uint16_t s2 = Off(y2 * 320u + x2);
  uint16_t d = target;
  const uint32_t pixels = 2u * words;
  uint16_t n = rows;
  machine.Cycles(cost::kCallOverhead);
  do {
    machine.Cycles(cost::kRowSetup + words * cost::kAveragePerWord);
    machine.ChargeRamBytes(2 * pixels);
    PutRow(screen, d, pixels, false, src.ram() != nullptr,
           [&](uint32_t i) { return static_cast<uint8_t>(src.Get(Off(s1 + i)) / 2 + src.Get(Off(s2 + i)) / 2); });
    s1 = Off(s1 + 320u);
    s2 = Off(s2 + 320u);
    d = Off(d + 320u);
    if (s1 >= kLastRowStart) s1 = kLastRowStart;
    if (s2 >= kLastRowStart) s2 = kLastRowStart;
  } while (--n != 0);
}

void Blits::BlendToScreen(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t width, uint16_t rows,
                          uint16_t weight, uint16_t target, uint16_t source) {
  Buffer src = vga.Seg(source);
  Buffer screen = vga.Seg(kVideoMem);
  machine.Cycles(cost::kCallOverhead + 256 * cost::kBlendTableEntry);
  if (src.ram()) machine.ChargeRamBytes(4 * 256);
  for (uint16_t i = 0; i < 256; ++i) {
    src.PutW(Off(kBlendTable1 + 2u * i), static_cast<uint16_t>(i * weight));
    src.PutW(Off(kBlendTable2 + 2u * i), static_cast<uint16_t>(i * (64 - weight)));
  }
  uint16_t s1 = Off(y1 * 320u + x1);
  uint16_t s2 = Off(y2 * 320u + x2);
  uint16_t d = target;
  uint16_t n = rows;
  do {
    machine.Cycles(cost::kRowSetup + width * cost::kBlendPerPixel);
    if (src.ram()) machine.ChargeRamBytes(6u * width);
    PutRow(screen, d, width, false, src.ram() != nullptr, [&](uint32_t i) {
      const uint16_t p1 = src.Get(Off(s1 + i));
      const uint16_t p2 = src.Get(Off(s2 + i));
      const uint16_t sum = static_cast<uint16_t>(src.GetW(Off(kBlendTable1 + 2u * p1)) +
                                                 src.GetW(Off(kBlendTable2 + 2u * p2)));
      return static_cast<uint8_t>(sum / 64);
    });
    s1 = Off(s1 + 320u);
    s2 = Off(s2 + 320u);
    d = Off(d + 320u);
  } while (--n != 0);
}

void Blits::MosaicToScreen(uint16_t srcX, uint16_t srcY, uint16_t dstX, uint16_t dstY, uint16_t width,
                           uint16_t height, uint16_t block, uint16_t source) {
  Buffer src = vga.Seg(source);
  Buffer screen = vga.Seg(kVideoMem);
  uint16_t s = Off(srcY * 320u + srcX);
  uint16_t d = Off(dstY * 320u + dstX);
  int16_t rows_done = 0;
  machine.Cycles(cost::kCallOverhead);
  do {
    // Each block line: a sample and a fill of block bytes for every block (a span of one row per block,
    // with the sample's charges before each), then block bytes of 0.
    const pc::RowCharges per_block{machine.CyclesTime(cost::kMosaicPerBlockLine + block * cost::kRepMovsbPerByte),
                                   machine.RamBytesTime(1), 2};
    // Gathered as spans when the source is a work buffer (its reads take no time) and a line's blocks
    // fit the line buffer.
    const int16_t wide = static_cast<int16_t>(width);
    const bool batch = src.ram() != nullptr && block >= 1 && block <= 256 && (wide <= 0 || width + block <= 1024);
    uint8_t line[1024 + 8];  // 8 bytes over for the block stores below
    uint16_t lines = block;
    do {
      int16_t cols_done = 0;
      if (batch) {
        // The blocks it takes to cover width, at least one.
        const uint16_t groups = static_cast<uint16_t>(wide <= 0 ? 1 : (width + block - 1) / block);
        const uint8_t* from = src.ram();
        if (block == 1) {
          for (uint16_t g = 0; g < groups; ++g) line[g] = from[Off(s + g)];
        } else {
          for (uint16_t g = 0; g < groups; ++g) {
            const uint64_t bytes = from[Off(s + g * block)] * 0x0101010101010101u;
            for (uint32_t k = 0; k < block; k += 8) std::memcpy(line + g * block + k, &bytes, 8);
          }
        }
        screen.WriteSpan(d, pc::SpanShape{block, groups, block}, line, per_block);
        cols_done = static_cast<int16_t>(groups * block);
        d = Off(d + groups * block);
        s = Off(s + groups * block);
      } else {
        do {
          const uint8_t v = src.Get(s);
          machine.Cycles(cost::kMosaicPerBlockLine + block * cost::kRepMovsbPerByte);
          machine.ChargeRamBytes(1);
          screen.Fill(d, block, v);
          d = Off(d + block);
          s = Off(s + block);
          cols_done = static_cast<int16_t>(cols_done + block);
        } while (cols_done < wide);
      }
      screen.FillSpan(d, pc::Row(block), 0, pc::RowCharges{machine.CyclesTime(block * cost::kRepMovsbPerByte), 0, 1});
      s = Off(s - static_cast<uint16_t>(cols_done));
      d = Off(d - static_cast<uint16_t>(cols_done) + 320u);
      if (d > kLastRowStart) d = kLastRowStart;
    } while (--lines != 0);
    rows_done = static_cast<int16_t>(rows_done + block);
    s = Off(s + 320u * block);
  } while (rows_done < static_cast<int16_t>(height));
  // The rows below the mosaic; a count of 0 or less clears nothing.
  const int16_t clear_rows = static_cast<int16_t>(200 - dstY - height);
  const uint16_t from = Off((dstY + height) * 320u);
  for (int16_t r = 0; r < clear_rows; ++r) {
    machine.Cycles(160 * cost::kRepMovswPerWord);
    screen.Fill(Off(from + r * 320u), 320, 0);
  }
}

void Blits::RotoZoom(uint16_t x, uint16_t y, uint16_t width, uint16_t height, uint16_t angle, uint16_t scale,
                     uint16_t source, uint16_t target) {
  Buffer src = vga.Seg(source);
  Buffer dst = vga.Seg(target);
  const uint8_t a = static_cast<uint8_t>(angle);
  const int16_t sin_step = static_cast<int16_t>(static_cast<int16_t>(Sine(machine, a) * static_cast<int16_t>(scale)) >> 6);
  const int16_t cos_step =
      static_cast<int16_t>(static_cast<int16_t>(Sine(machine, static_cast<uint16_t>(a + 64)) * static_cast<int16_t>(scale)) >> 6);
  int16_t u_start = static_cast<int16_t>((static_cast<int16_t>(-static_cast<int16_t>(width)) >> 1) * sin_step);
  int16_t v_start = static_cast<int16_t>((static_cast<int16_t>(-static_cast<int16_t>(height)) >> 2) * cos_step);
  const uint32_t step = (static_cast<uint32_t>(static_cast<uint16_t>(cos_step)) << 16) | static_cast<uint16_t>(sin_step);
  machine.Cycles(cost::kCallOverhead);
  uint16_t r = 0;
  do {
    const uint32_t acc = (static_cast<uint32_t>(static_cast<uint16_t>(v_start)) << 16) | static_cast<uint16_t>(u_start);
    uint16_t off = Off(((y + r) & 0xFFu) * 320u + x + width - 1u);
    machine.Cycles(cost::kRowSetup + width * cost::kRotoZoomPerPixel);
    machine.ChargeRamBytes(src.ram() ? width : 0);
    if (dst.ram()) machine.ChargeRamBytes(width);
    // The row from right to left.
    // Pixel i takes the accumulator after i + 1 steps (the closure keeps copies, so the loop holds them
    // in registers).
    PutRow(dst, off, width, true, src.CanBatchInto(dst), [src, acc, step](uint32_t i) {
      const uint32_t at = acc + (i + 1) * step;
      return src.Get(Off((at >> 24) * 320u + ((at >> 8) & 0xFFu)));
    });
    u_start = static_cast<int16_t>(u_start + cos_step);
    v_start = static_cast<int16_t>(v_start - sin_step);
    ++r;
  } while (r != height);
}

void Blits::ZoomStep(int16_t k, uint16_t dx, uint16_t dy, uint16_t source) {
  const int16_t steps = static_cast<int16_t>(k - 52);
  const int16_t ox = static_cast<int16_t>(static_cast<int16_t>(steps * static_cast<int16_t>(dx)) / 10);
  const int16_t oy = static_cast<int16_t>(static_cast<int16_t>(steps * static_cast<int16_t>(dy)) / 10);
  ZoomBlit(machine, static_cast<uint16_t>(6 * k + 4), static_cast<uint16_t>(ox), static_cast<uint16_t>(oy), source,
           kVideoMem);
}

void Blits::ZoomInSequence(uint16_t dx, uint16_t dy, uint16_t limit, uint16_t source) {
  const int16_t n = static_cast<int16_t>(static_cast<int16_t>(limit) / 6);
  for (int16_t k = 53; k <= n; ++k) ZoomStep(k, dx, dy, source);
}

void Blits::ZoomOutSequence(uint16_t dx, uint16_t dy, uint16_t limit, uint16_t source) {
  const int16_t n = static_cast<int16_t>(static_cast<int16_t>(limit) / 6);
  for (int16_t k = n; k >= 53; --k) ZoomStep(k, dx, dy, source);
}

}  // namespace dawnsight
