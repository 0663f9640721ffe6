// The cost of drawing one 640x400 frame in each look at a video's size, on 1 and 4 threads.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/frontend/look.h"

namespace {

// Arguments: the look (0 sharp, 1 crt), the output's height (4:3), the threads.
void BM_DrawLook(benchmark::State& state) {
  const auto look = static_cast<pc::look::Look>(state.range(0));
  const int oh = static_cast<int>(state.range(1)), ow = oh * 4 / 3;
  constexpr int kW = 640, kH = 400;
  std::vector<uint32_t> frame(static_cast<size_t>(kW) * kH);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  std::vector<uint32_t> out(static_cast<size_t>(ow) * oh);
  pc::look::LookRenderer renderer(static_cast<int>(state.range(2)));
  for (auto _ : state) {
    renderer.Draw(look, frame, kW, kH, ow, oh, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawLook)
    ->ArgNames({"crt", "height", "threads"})
    ->Args({0, 1080, 1})
    ->Args({0, 2160, 4})
    ->Args({1, 1080, 1})
    ->Args({1, 1080, 4})
    ->Args({1, 1440, 4})
    ->Args({1, 2160, 1})
    ->Args({1, 2160, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
