#include "dawnsight/gfx/blit.h"

#include <algorithm>
#include <cstring>

#include "dawnsight/gfx/cost.h"
#include "dawnsight/wrap.h"
#include "platform/bytes.h"

namespace dawnsight {

namespace {

constexpr u16 kLastRowStart = 63680;  // row 199, column 0

// The block of 2x2 pixels at offset so of a work buffer's memory into out (its upper pair, then the pair
// below it), each pair read as one where the block does not wrap at 64 KB.
[[gnu::always_inline]] inline void ReadBlock2x2(const u8* from, u16 so, u8* out) {
  if (so <= 0xFFFFu - 321u) {
    std::memcpy(out, from + so, 2);
    std::memcpy(out + 2, from + so + 320, 2);
  } else {
    out[0] = from[so];
    out[1] = from[Off(so + 1u)];
    out[2] = from[Off(so + 320u)];
    out[3] = from[Off(so + 321u)];
  }
}

}  // namespace

void ZoomBlit(pc::Machine& machine, u16 width, u16 srcX, u16 srcY, u16 srcSeg, u16 dstSeg) {
  Buffer src(machine, srcSeg);
  Buffer dst(machine, dstSeg);
  const u16 step = Wrap16(320u * 128u / width);
  const bool whole_blocks = width >= 640;
  machine.Cycles(cost::kCallOverhead);
  for (u16 j = 0; j <= 200; j = Wrap16(j + 2)) {
    const u16 source_row = Wrap16(Wrap16(step * j) / 128 + srcY);
    const u16 row_start = Off(source_row * 320u + srcX);
    const u16 d = Off(j * 320u);
    machine.Cycles(cost::kRowSetup + 160 * cost::kZoomBlitPerBlock);
    machine.ChargeRamBytes(src.ram() ? 4 * 160 : 0);
    // The row pair as 160 blocks of 2x2 pixels, each stored upper pair first: a span of 160 tiles when
    // the source is a work buffer apart from the target (its reads take no time of their own), each pixel
    // pair read as one when it does not wrap at 64 KB; a zoom within one buffer reads what its earlier
    // blocks stored, so it goes block by block.
    u16 acc = 0;
    if (src.CanBatchInto(dst)) {
      u8 tiles[640];
      const u8* from = src.ram();
      for (u32 i = 0; i < 320; i += 2) {
        const u16 so = Off(row_start + acc / 128u);
        u8* t = tiles + 2 * i;
        if (whole_blocks) {
          std::memset(t, from[so], 4);
        } else {
          ReadBlock2x2(from, so, t);
        }
        acc = Wrap16(acc + 2 * step);
      }
      dst.WriteSpan(d, pc::SpanShape{2, 2, 320, 160, 2}, tiles);
      continue;
    }
    for (u16 i = 0; i < 320; i = Wrap16(i + 2)) {
      const u16 so = Off(row_start + acc / 128u);
      u8 u0 = src.Get(so), u1 = src.Get(Off(so + 1u));
      u8 l0 = src.Get(Off(so + 320u)), l1 = src.Get(Off(so + 321u));
      if (whole_blocks) {
        u1 = u0;
        l0 = u0;
        l1 = u0;
      }
      dst.Put(Off(d + i), u0);
      dst.Put(Off(d + i + 1u), u1);
      dst.Put(Off(d + i + 320u), l0);
      dst.Put(Off(d + i + 321u), l1);
      acc = Wrap16(acc + 2 * step);
    }
  }
}

void Blits::SineWarpToScreen(u16 phaseA, u16, u16 stepA, u16 phaseB, u16, u16 stepB, u16 source) {
  Buffer src = vga.Seg(source);
  Buffer screen = vga.Seg(kVideoMem);
  u8 a = Wrap8(phaseA);
  // Every column pair takes the same horizontal shifts, row pair by row pair: the offset of row pair k
  // within the source with its shift (the sine copy is the layer's own table, which nothing stores into
  // while the warp runs).
  u16 row_pair_offset[100];
  {
    u8 p = Wrap8(phaseB);
    for (u16 k = 0; k < 100; ++k) {
      row_pair_offset[k] = Off(2u * k * 320u + Wrap16((Sine(machine, p) + 64) / 4));
      p = Wrap8(p + stepB);
    }
  }
  machine.Cycles(cost::kCallOverhead);
  for (u16 x0 = 0; x0 < 320; x0 = Wrap16(x0 + 2)) {
    a = Wrap8(a + stepA);
    const u16 row_shift = Wrap16((Sine(machine, a) + 64) / 4);
    machine.Cycles(cost::kRowSetup + 100 * cost::kSineWarpPerBlock);
    machine.ChargeRamBytes(100 * 5);
    const u16 column_start = Off(row_shift * 320u + x0);
    if (const u8* from = src.ram()) {
      // The column pair as 200 rows of 2 pixels, a span (a work buffer's reads take no time of their
      // own); each pixel pair read as one when it does not wrap at 64 KB.
      u8 column[400];
      for (u16 k = 0; k < 100; ++k) {
        ReadBlock2x2(from, Off(column_start + row_pair_offset[k]), column + 4 * k);
      }
      screen.WriteSpan(x0, pc::SpanShape{2, 200, 320}, column);
      continue;
    }
    for (u16 k = 0; k < 100; ++k) {
      const u16 s = Off(column_start + row_pair_offset[k]);
      const u16 d = Off(2u * k * 320u + x0);
      screen.Put(d, src.Get(s));
      screen.Put(Off(d + 1u), src.Get(Off(s + 1u)));
      screen.Put(Off(d + 320u), src.Get(Off(s + 320u)));
      screen.Put(Off(d + 321u), src.Get(Off(s + 321u)));
    }
  }
}

void Blits::QuarterAddSegment(u16 buffer, u16 k) {
  Buffer b = vga.Seg(buffer);
  machine.Cycles(65536 * cost::kSegmentOpPerByte);
  if (b.ram()) machine.ChargeRamBytes(2 * 65536);
  for (u32 off = 0; off < 65536; ++off) {
    b.Put(Off(off), Wrap8(b.Get(Off(off)) / 4 + k));
  }
}

void Blits::AddSegment(u16 buffer, u16 k) {
  Buffer b = vga.Seg(buffer);
  machine.Cycles(65536 * cost::kSegmentOpPerByte);
  if (b.ram()) machine.ChargeRamBytes(2 * 65536);
  for (u32 off = 0; off < 65536; ++off) b.Put(Off(off), Wrap8(b.Get(Off(off)) + k));
}

void Blits::SubSegment(u16 buffer, u16 k) {
  Buffer b = vga.Seg(buffer);
  machine.Cycles(65536 * cost::kSegmentOpPerByte);
  if (b.ram()) machine.ChargeRamBytes(2 * 65536);
  for (u32 off = 0; off < 65536; ++off) b.Put(Off(off), Wrap8(b.Get(Off(off)) - k));
}

void Blits::AverageToScreen(u16 x1, u16 y1, u16 x2, u16 y2, u16 target, u16 words, u16 rows, u16 source) {
  Buffer src = vga.Seg(source);
  Buffer screen = vga.Seg(kVideoMem);
  u16 s1 = Off(y1 * 320u + x1);
  u16 s2 = Off(y2 * 320u + x2);
  u16 d = target;
  const u32 pixels = 2u * words;
  u16 n = rows;
  machine.Cycles(cost::kCallOverhead);
  do {
    machine.Cycles(cost::kRowSetup + words * cost::kAveragePerWord);
    machine.ChargeRamBytes(2 * pixels);
    auto average = [](u8 p1, u8 p2) { return Wrap8(p1 / 2 + p2 / 2); };
    if (const u8* from = src.ram()) {
      PutRowBatched(screen, d, pixels, false, [from, s1, s2, average](u32 first, u32 len, u8* out) {
        const u16 a = Off(s1 + first), b = Off(s2 + first);
        if (a + len <= 0x10000u && b + len <= 0x10000u) {
          for (u32 k = 0; k < len; ++k) out[k] = average(from[a + k], from[b + k]);
        } else {
          for (u32 k = 0; k < len; ++k) out[k] = average(from[Off(a + k)], from[Off(b + k)]);
        }
      });
    } else {
      PutRow(screen, d, pixels, false, false,
             [&](u32 i) { return average(src.Get(Off(s1 + i)), src.Get(Off(s2 + i))); });
    }
    s1 = Off(s1 + 320u);
    s2 = Off(s2 + 320u);
    d = Off(d + 320u);
    if (s1 >= kLastRowStart) s1 = kLastRowStart;
    if (s2 >= kLastRowStart) s2 = kLastRowStart;
  } while (--n != 0);
}

void Blits::BlendToScreen(u16 x1, u16 y1, u16 x2, u16 y2, u16 width, u16 rows, u16 weight, u16 target, u16 source) {
  Buffer src = vga.Seg(source);
  Buffer screen = vga.Seg(kVideoMem);
  machine.Cycles(cost::kCallOverhead + 256 * cost::kBlendTableEntry);
  if (src.ram()) machine.ChargeRamBytes(4 * 256);
  for (u16 i = 0; i < 256; ++i) {
    src.PutW(Off(kBlendTable1 + 2u * i), Wrap16(i * weight));
    src.PutW(Off(kBlendTable2 + 2u * i), Wrap16(i * (64 - weight)));
  }
  // A work buffer's tables as the loop reads them (nothing stores into the buffer while it runs); reads
  // of video memory are left to the loop, as the machine charges them.
  u16 table1[256] = {}, table2[256] = {};
  if (const u8* from = src.ram()) {
    for (u16 i = 0; i < 256; ++i) {
      table1[i] = pc::WordAt(from, Off(kBlendTable1 + 2u * i));
      table2[i] = pc::WordAt(from, Off(kBlendTable2 + 2u * i));
    }
  }
  u16 s1 = Off(y1 * 320u + x1);
  u16 s2 = Off(y2 * 320u + x2);
  u16 d = target;
  u16 n = rows;
  do {
    machine.Cycles(cost::kRowSetup + width * cost::kBlendPerPixel);
    if (src.ram()) machine.ChargeRamBytes(6u * width);
    if (src.ram()) {
      PutRowBatched(screen, d, width, false, [&](u32 first, u32 len, u8* out) {
        const u8* from = src.ram();
        const u16 a = Off(s1 + first), b = Off(s2 + first);
        auto blend = [&](u8 p1, u8 p2) { return Wrap8(Wrap16(table1[p1] + table2[p2]) / 64); };
        if (a + len <= 0x10000u && b + len <= 0x10000u) {
          for (u32 k = 0; k < len; ++k) out[k] = blend(from[a + k], from[b + k]);
        } else {
          for (u32 k = 0; k < len; ++k) out[k] = blend(from[Off(a + k)], from[Off(b + k)]);
        }
      });
    } else {
      PutRow(screen, d, width, false, false, [&](u32 i) {
        const u16 p1 = src.Get(Off(s1 + i));
        const u16 p2 = src.Get(Off(s2 + i));
        const u16 sum = Wrap16(src.GetW(Off(kBlendTable1 + 2u * p1)) + src.GetW(Off(kBlendTable2 + 2u * p2)));
        return Wrap8(sum / 64);
      });
    }
    s1 = Off(s1 + 320u);
    s2 = Off(s2 + 320u);
    d = Off(d + 320u);
  } while (--n != 0);
}

void Blits::MosaicToScreen(u16 srcX, u16 srcY, u16 dstX, u16 dstY, u16 width, u16 height, u16 block, u16 source) {
  Buffer src = vga.Seg(source);
  Buffer screen = vga.Seg(kVideoMem);
  u16 s = Off(srcY * 320u + srcX);
  u16 d = Off(dstY * 320u + dstX);
  s16 rows_done = 0;
  machine.Cycles(cost::kCallOverhead);
  do {
    // Each block line: a sample and a fill of block bytes for every block (a span of one row per block,
    // with the sample's charges before each), then block bytes of 0.
    const pc::RowCharges per_block{machine.CyclesTime(cost::kMosaicPerBlockLine + block * cost::kRepMovsbPerByte),
                                   machine.RamBytesTime(1), 2};
    // Gathered as spans when the source is a work buffer (its reads take no time) and a line's blocks
    // fit the line buffer.
    const s16 wide = Signed16(width);
    const bool batch = src.ram() != nullptr && block >= 1 && block <= 256 && (wide <= 0 || width + block <= 1024);
    u8 line[1024 + 8];  // 8 bytes over for the block stores below
    u16 lines = block;
    do {
      s16 cols_done = 0;
      if (batch) {
        // The blocks it takes to cover width, at least one.
        const u16 groups = Wrap16(wide <= 0 ? 1 : (width + block - 1) / block);
        const u8* from = src.ram();
        if (block == 1) {
          for (u16 g = 0; g < groups; ++g) line[g] = from[Off(s + g)];
        } else {
          for (u16 g = 0; g < groups; ++g) {
            const uint64_t bytes = from[Off(s + g * block)] * 0x0101010101010101u;
            for (u32 k = 0; k < block; k += 8) std::memcpy(line + g * block + k, &bytes, 8);
          }
        }
        screen.WriteSpan(d, pc::SpanShape{block, groups, block}, line, per_block);
        cols_done = Signed16(groups * block);
        d = Off(d + groups * block);
        s = Off(s + groups * block);
      } else {
        do {
          const u8 v = src.Get(s);
          machine.Cycles(cost::kMosaicPerBlockLine + block * cost::kRepMovsbPerByte);
          machine.ChargeRamBytes(1);
          screen.Fill(d, block, v);
          d = Off(d + block);
          s = Off(s + block);
          cols_done = Signed16(cols_done + block);
        } while (cols_done < wide);
      }
      screen.FillSpan(d, pc::Row(block), 0, pc::RowCharges{machine.CyclesTime(block * cost::kRepMovsbPerByte), 0, 1});
      s = Off(s - Wrap16(cols_done));
      d = Off(d - Wrap16(cols_done) + 320u);
      if (d > kLastRowStart) d = kLastRowStart;
    } while (--lines != 0);
    rows_done = Signed16(rows_done + block);
    s = Off(s + 320u * block);
  } while (rows_done < Signed16(height));
  // The rows below the mosaic; a count of 0 or less clears nothing.
  const s16 clear_rows = Signed16(200 - dstY - height);
  const u16 from = Off((dstY + height) * 320u);
  for (s16 r = 0; r < clear_rows; ++r) {
    machine.Cycles(160 * cost::kRepMovswPerWord);
    screen.Fill(Off(from + r * 320u), 320, 0);
  }
}

void Blits::RotoZoom(u16 x, u16 y, u16 width, u16 height, u16 angle, u16 scale, u16 source, u16 target) {
  Buffer src = vga.Seg(source);
  Buffer dst = vga.Seg(target);
  const u8 a = Wrap8(angle);
  const s16 sin_step = Signed16(Signed16(Sine(machine, a) * Signed16(scale)) >> 6);
  const s16 cos_step = Signed16(Signed16(Sine(machine, Wrap16(a + 64)) * Signed16(scale)) >> 6);
  s16 u_start = Signed16((Signed16(-Signed16(width)) >> 1) * sin_step);
  s16 v_start = Signed16((Signed16(-Signed16(height)) >> 2) * cos_step);
  const u32 step = (static_cast<u32>(Wrap16(cos_step)) << 16) | Wrap16(sin_step);
  machine.Cycles(cost::kCallOverhead);
  u16 r = 0;
  do {
    const u32 acc = (static_cast<u32>(Wrap16(v_start)) << 16) | Wrap16(u_start);
    u16 off = Off(((y + r) & 0xFFu) * 320u + x + width - 1u);
    machine.Cycles(cost::kRowSetup + width * cost::kRotoZoomPerPixel);
    machine.ChargeRamBytes(src.ram() ? width : 0);
    if (dst.ram()) machine.ChargeRamBytes(width);
    // The row from right to left.
    // Pixel i takes the accumulator after i + 1 steps.
    WithReader(src, [&](auto get) {
      PutRow(dst, off, width, true, src.CanBatchInto(dst), [get, at = acc, step](u32) mutable {
        at += step;
        return get(Off((at >> 24) * 320u + ((at >> 8) & 0xFFu)));
      });
    });
    u_start = Signed16(u_start + cos_step);
    v_start = Signed16(v_start - sin_step);
    ++r;
  } while (r != height);
}

void Blits::ZoomStep(s16 k, u16 dx, u16 dy, u16 source) {
  const s16 steps = Signed16(k - 52);
  const s16 ox = Signed16(Signed16(steps * Signed16(dx)) / 10);
  const s16 oy = Signed16(Signed16(steps * Signed16(dy)) / 10);
  ZoomBlit(machine, Wrap16(6 * k + 4), Wrap16(ox), Wrap16(oy), source, kVideoMem);
}

void Blits::ZoomInSequence(u16 dx, u16 dy, u16 limit, u16 source) {
  const s16 n = Signed16(Signed16(limit) / 6);
  for (s16 k = 53; k <= n; ++k) ZoomStep(k, dx, dy, source);
}

void Blits::ZoomOutSequence(u16 dx, u16 dy, u16 limit, u16 source) {
  const s16 n = Signed16(Signed16(limit) / 6);
  for (s16 k = n; k >= 53; --k) ZoomStep(k, dx, dy, source);
}

}  // namespace dawnsight
