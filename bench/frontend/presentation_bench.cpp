// The cost of blending two 640x400 frames for one display refresh (--present blend).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/frontend/presentation.h"

namespace {

void BM_MixFrames(benchmark::State& state) {
  constexpr size_t kPixels = 640 * 400;
  std::vector<uint32_t> a(kPixels), b(kPixels), out(kPixels);
  for (size_t i = 0; i < kPixels; ++i) {
    a[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
    b[i] = static_cast<uint32_t>(i * 40503u) & 0xFFFFFF;
  }
  for (auto _ : state) {
    pc::present::Mix(a, b, 100, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kPixels));
}
BENCHMARK(BM_MixFrames)->Unit(benchmark::kMicrosecond);

}  // namespace
