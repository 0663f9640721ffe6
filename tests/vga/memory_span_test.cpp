// Video memory spans against the single writes they stand for: every shape the kernels hand over (rows up
// and down, columns, columns of pairs, tiles of 1, 2 and 4 bytes that lie side by side, tiles with gaps),
// at offsets that wrap at 64 KB, in pieces split anywhere, under every register case (chain-4, unchained
// with each kind of map mask, write modes 1 and 2, a bit mask, odd/even, the 128 KB window), for data and
// for fill patterns. Both memories start from the same planes and latches; afterwards all four planes and
// the latches must match.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/span.h"
#include "platform/vga/memory.h"
#include "tests/support/span_offsets.h"

namespace pc::vga {
namespace {

struct Registers {
  const char* name;
  uint8_t memory_mode, map_mask, gc_mode, gc_misc, bit_mask = 0xFF;
  uint32_t base = 0;  // the window offset of the segment's byte 0
};

struct Shape {
  const char* name;
  SpanShape shape;
};

// Planes and latches that differ everywhere, so that a byte stored in the wrong plane or at the wrong
// offset, or a plane that should have kept its byte, shows.
void Fill(VideoMemory& vm, const Sequencer& seq, const GraphicsController& gc) {
  for (int p = 0; p < 4; ++p) {
    for (uint32_t o = 0; o < kPlaneSize; ++o) {
      vm.SetPlane(p, static_cast<uint16_t>(o), static_cast<uint8_t>(o * 7 + p * 61 + (o >> 8)));
    }
  }
  vm.Read(0x1234, seq, gc);
}

TEST(VgaMemory, SpansDoWhatTheirSingleWritesDo) {
  const Registers registers[] = {
      {"chain-4", 0x0E, 0x0F, 0x40, 0x05},
      {"chain-4, planes 0 and 2", 0x0E, 0x05, 0x40, 0x05},
      {"unchained, every plane", 0x06, 0x0F, 0x40, 0x05},
      {"unchained, planes 0 and 3", 0x06, 0x09, 0x40, 0x05},
      {"unchained, one plane", 0x06, 0x04, 0x40, 0x05},
      {"unchained, no plane", 0x06, 0x00, 0x40, 0x05},
      {"unchained, write mode 1 (latches)", 0x06, 0x0F, 0x41, 0x05},
      {"unchained, write mode 2", 0x06, 0x0B, 0x42, 0x05},
      {"chain-4, a bit mask", 0x0E, 0x0F, 0x40, 0x05, 0x3C},
      {"odd/even at B8000h", 0x02, 0x03, 0x10, 0x0E, 0xFF, 0x18000},
      {"chain-4, 128 KB window, upper half", 0x0E, 0x0F, 0x40, 0x01, 0xFF, 0x10000},
      {"unchained, 128 KB window, upper half", 0x06, 0x0F, 0x40, 0x01, 0xFF, 0x10000},
  };
  const Shape shapes[] = {
      {"row", Row(700)},
      {"long row", Row(9000)},
      {"row down", RowDown(500)},
      {"column", SpanShape{1, 199, 320}},
      {"column of pairs", SpanShape{2, 150, 320}},
      {"2x2 tiles side by side", SpanShape{2, 2, 320, 160, 2}},
      {"1x3 tiles side by side", SpanShape{1, 3, 320, 50, 1}},
      {"4x2 tiles side by side", SpanShape{4, 2, 320, 30, 4}},
      {"8x1 tiles side by side", SpanShape{8, 1, 320, 12, 8}},
      {"tiles with gaps", SpanShape{3, 4, 0x1000, 9, 5}},
      {"rows of 40", SpanShape{40, 60, 80}},
      {"tiles that overlap", SpanShape{4, 3, 2, 10, 3}},
  };
  const uint16_t offsets[] = {100, 0x8001, 0xFF00, 0xFFFE};
  uint8_t data[12000];
  for (uint32_t i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(i * 13 + i / 7 + 1);
  VideoMemory spans, singles;
  for (const Registers& reg : registers) {
    Sequencer seq;
    GraphicsController gc;
    seq.regs.memory_mode = reg.memory_mode;
    seq.regs.map_mask = reg.map_mask;
    gc.regs.mode = reg.gc_mode;
    gc.regs.misc = reg.gc_misc;
    gc.regs.bit_mask = reg.bit_mask;
    VideoMemory start;
    Fill(start, seq, gc);
    for (const Shape& sh : shapes) {
      for (const uint16_t off : offsets) {
        for (const uint32_t period : {0u, 1u, 2u}) {
          const std::vector<uint16_t> at = testsupport::SpanOffsets(sh.shape, off);
          const uint32_t n = static_cast<uint32_t>(at.size());
          // The span in one piece, in three, and with a piece of one byte at the start.
          const std::vector<std::vector<uint32_t>> splits = {{0, n}, {0, n / 3, n / 2 + 1, n}, {0, 1, n}};
          for (const std::vector<uint32_t>& cut : splits) {
            const std::string what = std::string(reg.name) + ", " + sh.name + " at " + std::to_string(off) +
                                     (period ? ", period " + std::to_string(period) : "") + ", " +
                                     std::to_string(cut.size() - 1) + " pieces";
            spans = start;
            singles = start;
            for (size_t k = 0; k + 1 < cut.size(); ++k) {
              spans.WriteSpan(reg.base, off, sh.shape, cut[k], cut[k + 1] - cut[k], data, period, seq, gc);
            }
            for (uint32_t i = 0; i < n; ++i) {
              singles.Write(reg.base + at[i], period ? data[i % period] : data[i], seq, gc);
            }
            ASSERT_EQ(spans.Latches(), singles.Latches()) << what;
            if (std::memcmp(spans.Slots(), singles.Slots(), 4 * kPlaneSize) == 0) continue;
            for (uint32_t o = 0; o < kPlaneSize; ++o) {
              ASSERT_EQ(spans.Word(static_cast<uint16_t>(o)), singles.Word(static_cast<uint16_t>(o)))
                  << what << ", plane offset " << o;
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace pc::vga
