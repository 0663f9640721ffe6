// How fast frames are written as PNG files (--frames-png writes one per displayed frame, 70.09 a second
// of virtual time): one frame encoded on one core, and the whole output, encoders and writer together, as
// frames a second of host time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

#include "platform/frontend/headless.h"
#include "platform/frontend/png.h"
#include "platform/vga/frame.h"

namespace {

// A 320x200 picture doubled to 640x400, as mode 13h shows it: bands of a palette ramp with some texture.
pc::vga::Frame GraphicsFrame() {
  pc::vga::Frame f;
  f.mode = pc::vga::DisplayMode::kMode13h;
  f.width = 640;
  f.height = 400;
  f.rgb.resize(640 * 400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      const unsigned c = static_cast<unsigned>((x / 2 + y / 2) ^ ((x / 2) * (y / 2) >> 6)) & 0xFF;
      f.rgb[static_cast<size_t>(y) * 640 + x] = (c << 16) | ((c * 3 & 0xFF) << 8) | (255 - c);
    }
  }
  return f;
}

// A 720x400 text screen: rows of 9x16 cells, a glyph-like pattern in light grey on blue.
pc::vga::Frame TextFrame() {
  pc::vga::Frame f;
  f.mode = pc::vga::DisplayMode::kText;
  f.width = 720;
  f.height = 400;
  f.rgb.resize(720 * 400);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 720; ++x) {
      const int cell = (y / 16) * 80 + x / 9, cx = x % 9, cy = y % 16;
      const bool lit = cell % 7 != 0 && cx < 8 && cy > 2 && cy < 13 && ((cx * 3 + cy * 5 + cell) % 4 == 0);
      f.rgb[static_cast<size_t>(y) * 720 + x] = lit ? 0xAAAAAA : 0x0000AA;
    }
  }
  return f;
}

void BM_EncodePng(benchmark::State& state) {
  const pc::vga::Frame frame = state.range(0) ? TextFrame() : GraphicsFrame();
  for (auto _ : state) benchmark::DoNotOptimize(pc::EncodePng(frame));
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(state.range(0) ? "720x400 text" : "640x400 graphics");
}
BENCHMARK(BM_EncodePng)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole --frames-png output: every frame different (two pixels change places), written into a directory;
// items per second is frames a second of host time (20x real time is 1,402 a second).
void BM_PngFrames(benchmark::State& state) {
  pc::vga::Frame frame = state.range(0) ? TextFrame() : GraphicsFrame();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("png-bench-" + std::to_string(::getpid()));
  constexpr int kFrames = 200;
  for (auto _ : state) {
    {
      pc::PngFrames out(dir);
      for (int i = 0; i < kFrames; ++i) {
        frame.number = i;
        std::swap(frame.rgb[static_cast<size_t>(i)], frame.rgb[static_cast<size_t>(i) + 1000]);
        out.OnFrame(frame);
      }
      out.Finish(0);
    }
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.SetLabel(state.range(0) ? "720x400 text" : "640x400 graphics");
}
BENCHMARK(BM_PngFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
