// How long writing one frame as a PNG takes (--frames-png writes one per displayed frame, 70 a second).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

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

void BM_WritePng(benchmark::State& state) {
  const pc::vga::Frame frame = GraphicsFrame();
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("png-bench-" + std::to_string(::getpid()) + ".png");
  for (auto _ : state) pc::WritePng(file, frame);
  std::filesystem::remove(file);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WritePng)->Unit(benchmark::kMillisecond);

}  // namespace
