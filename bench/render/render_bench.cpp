// The scan-line renderer: one whole 640x400 mode 13h frame and one 720x400 text frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/vga/font.h"
#include "platform/vga/frame.h"
#include "platform/vga/render.h"

namespace pc::vga {
namespace {

void Regs(Sequencer& s, std::initializer_list<uint8_t> v) {
  uint8_t i = 0;
  for (uint8_t x : v) { s.WriteIndex(i++); s.WriteData(x); }
}
void Regs(GraphicsController& g, std::initializer_list<uint8_t> v) {
  uint8_t i = 0;
  for (uint8_t x : v) { g.WriteIndex(i++); g.WriteData(x); }
}
void Regs(Crtc& c, std::initializer_list<uint8_t> v) {
  c.WriteIndex(0x11);
  c.WriteData(0);
  uint8_t i = 0;
  for (uint8_t x : v) { c.WriteIndex(i++); c.WriteData(x); }
}
void Regs(AttributeController& a, std::initializer_list<uint8_t> v) {
  uint8_t i = 0;
  for (uint8_t x : v) { a.Write(i++); a.Write(x); }
  a.Write(0x20);
}

void Mode13h(Blocks& b) {
  Regs(b.seq, {0x03, 0x01, 0x0F, 0x00, 0x0E});
  Regs(b.crtc, {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
                0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF});
  Regs(b.attr, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x41, 0x00, 0x0F, 0x00, 0x00});
  Regs(b.gc, {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF});
  for (int i = 0; i < 256; ++i) b.dac.SetEntry(static_cast<uint8_t>(i), i & 63, (i >> 2) & 63, 63 - (i & 63));
  for (uint32_t a = 0; a < 64000; ++a) b.memory.Write(a, static_cast<uint8_t>(a * 7 + a / 320), b.seq, b.gc);
}

void Mode03(Blocks& b) {
  Regs(b.seq, {0x03, 0x00, 0x03, 0x00, 0x02});
  Regs(b.crtc, {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x20, 0x0E, 0x00,
                0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x50, 0x1F, 0x96, 0xB9, 0xA3, 0xFF});
  Regs(b.attr, {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
                0x0C, 0x00, 0x0F, 0x08, 0x00});
  for (int i = 0; i < 64; ++i) b.dac.SetEntry(static_cast<uint8_t>(i), i, 63 - i, (i * 5) & 63);
  // Font into plane 2, 32 bytes a character.
  Regs(b.seq, {0x01, 0x00, 0x04, 0x00, 0x07});
  Regs(b.gc, {0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xFF});
  const auto font = DefaultFont8x16();
  for (int c = 0; c < 256; ++c)
    for (int y = 0; y < 16; ++y) b.memory.Write(static_cast<uint32_t>(c * 32 + y), font[c * 16 + y], b.seq, b.gc);
  Regs(b.seq, {0x03, 0x00, 0x03, 0x00, 0x02});
  Regs(b.gc, {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF});
  for (uint32_t cell = 0; cell < 160 * 30; ++cell) {
    b.memory.Write(0x18000 + 2 * cell, static_cast<uint8_t>(0x20 + cell % 200), b.seq, b.gc);
    b.memory.Write(0x18000 + 2 * cell + 1, static_cast<uint8_t>(cell * 13), b.seq, b.gc);
  }
}

// changed_every_line: each line is drawn afresh (as under per-line palette changes).
// store_every_line: a store into video memory before every line (a text row is then fetched anew at
// every line).
void Frame(benchmark::State& state, void (*setup)(Blocks&), int width, bool changed_every_line,
           bool store_every_line = false) {
  Blocks b;
  setup(b);
  Renderer r;
  r.Latch(b);
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * 400);
  int64_t frame = 0;
  for (auto _ : state) {
    for (int y = 0; y < 400; ++y) {
      if (store_every_line) b.memory.Write(0x18000, b.memory.Plane(0, 0), b.seq, b.gc);
      r.Line(b, y, frame, pixels.data() + static_cast<size_t>(y) * width, changed_every_line || y == 0);
    }
    ++frame;
    benchmark::DoNotOptimize(pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Mode13hFrame(benchmark::State& s) { Frame(s, Mode13h, 640, false); }
void BM_Mode13hFrameEveryLineChanged(benchmark::State& s) { Frame(s, Mode13h, 640, true); }
void BM_TextFrame(benchmark::State& s) { Frame(s, Mode03, 720, true); }
void BM_TextFrameStoreEveryLine(benchmark::State& s) { Frame(s, Mode03, 720, true, true); }
BENCHMARK(BM_Mode13hFrame);
BENCHMARK(BM_Mode13hFrameEveryLineChanged);
BENCHMARK(BM_TextFrame);
BENCHMARK(BM_TextFrameStoreEveryLine);

// The hash of a 640x400 frame whose rows come in pairs (as in the 200-line modes): all at once (as an
// output hashes a frame it is handed), and row by row as the adapter takes it while scanning out, with
// the second row of each pair known to repeat the first, or with every row packed.
std::vector<uint32_t> PairedRows() {
  std::vector<uint32_t> px(640 * 400);
  for (size_t i = 0; i < px.size(); ++i) {
    const size_t y = i / 640 / 2, x = i % 640 / 2;
    px[i] = static_cast<uint32_t>((x * 2654435761u) ^ (y * 40503u)) & 0xFFFFFF;
  }
  return px;
}

void BM_FrameHashWhole(benchmark::State& state) {
  const std::vector<uint32_t> px = PairedRows();
  for (auto _ : state) benchmark::DoNotOptimize(HashRgb(px.data(), px.size(), WidestVectorUnit()));
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void RowHash(benchmark::State& state, bool pairs_known) {
  const std::vector<uint32_t> px = PairedRows();
  RowHasher h;
  for (auto _ : state) {
    h.Reset();
    for (size_t y = 0; y < 400; ++y) h.Row(px.data() + y * 640, 640, pairs_known && (y & 1));
    benchmark::DoNotOptimize(h.Digest());
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FrameHashByRow(benchmark::State& s) { RowHash(s, false); }
void BM_FrameHashByRowPairsKnown(benchmark::State& s) { RowHash(s, true); }
BENCHMARK(BM_FrameHashWhole);
BENCHMARK(BM_FrameHashByRow);
BENCHMARK(BM_FrameHashByRowPairsKnown);

}  // namespace
}  // namespace pc::vga
