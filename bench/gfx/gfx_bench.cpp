// Host time of the demo's per-frame kernels, one full-screen frame per iteration, with the virtual time
// each frame costs the default 486 machine (virtual_ms) and how many times faster than real time one host
// core draws it (x_real_time: virtual time over the thread's processor time, so that other work on a
// shared machine does not count).
#include <benchmark/benchmark.h>

#include <time.h>

#include <memory>

#include "dawnsight/gfx/blit.h"
#include "dawnsight/gfx/gfx.h"
#include "dawnsight/gfx/kernels.h"
#include "dawnsight/parts/quad.h"
#include "platform/clock.h"
#include "platform/machine.h"

namespace {

using dawnsight::kVideoMem;
using dawnsight::kWorkA;
using dawnsight::kWorkB;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Bench {
  explicit Bench(bool unchained = false) {
    machine = std::make_unique<pc::Machine>(pc::MachineConfig{});
    gfx = std::make_unique<dawnsight::Gfx>(*machine);
    kernels = std::make_unique<dawnsight::Kernels>(*machine, *gfx);
    gfx->vga.SetGraphMode(unchained ? 1 : 0);
    gfx->vga.CopySineTable();
    for (uint32_t i = 0; i < 64000; ++i) {
      machine->Ram(kWorkA)[i] = static_cast<uint8_t>(i * 7);
      machine->Ram(kWorkB)[i] = static_cast<uint8_t>(i / 320 + i % 320);
    }
  }
  // Runs frame once per iteration and reports the virtual time of one frame.
  template <typename F>
  void Run(benchmark::State& state, F frame) {
    const pc::Picos t0 = machine->Now();
    const double host0 = ThreadSeconds();
    int64_t n = 0;
    for (auto _ : state) {
      frame();
      ++n;
    }
    const double host = ThreadSeconds() - host0;
    const double virtual_s = pc::ToSeconds(machine->Now() - t0);
    state.counters["virtual_ms"] = virtual_s * 1000.0 / static_cast<double>(n);
    state.counters["x_real_time"] = host > 0 ? virtual_s / host : 0.0;
  }
  std::unique_ptr<pc::Machine> machine;
  std::unique_ptr<dawnsight::Gfx> gfx;
  std::unique_ptr<dawnsight::Kernels> kernels;
};

void BM_RotoZoomToScreen(benchmark::State& state) {
  Bench b;
  uint16_t angle = 0;
  b.Run(state, [&] { b.gfx->blits.RotoZoom(0, 0, 320, 200, angle++ & 0xFF, 300, kWorkB, kVideoMem); });
}
BENCHMARK(BM_RotoZoomToScreen);

void BM_RotoZoomClipped(benchmark::State& state) {
  Bench b;
  uint16_t angle = 0;
  b.Run(state, [&] { b.kernels->RotoZoomClipped(0, 0, 320, 200, angle++ & 0xFF, 300, kWorkB, kVideoMem); });
}
BENCHMARK(BM_RotoZoomClipped);

void BM_BlendToScreen(benchmark::State& state) {
  Bench b;
  uint16_t weight = 0;
  b.Run(state, [&] { b.gfx->blits.BlendToScreen(0, 0, 0, 0, 320, 200, weight++ % 65, 0, kWorkB); });
}
BENCHMARK(BM_BlendToScreen);

void BM_AverageToScreen(benchmark::State& state) {
  Bench b;
  b.Run(state, [&] { b.gfx->blits.AverageToScreen(0, 0, 3, 2, 0, 160, 200, kWorkB); });
}
BENCHMARK(BM_AverageToScreen);

void BM_MosaicToScreen(benchmark::State& state) {
  Bench b;
  const uint16_t block = static_cast<uint16_t>(state.range(0));
  b.Run(state, [&] { b.gfx->blits.MosaicToScreen(0, 0, 0, 0, 320, 200, block, kWorkB); });
}
BENCHMARK(BM_MosaicToScreen)->Arg(1)->Arg(8);

void BM_SineWarpToScreen(benchmark::State& state) {
  Bench b;
  uint16_t phase = 0;
  b.Run(state, [&] { b.gfx->blits.SineWarpToScreen(phase, 2, 3, static_cast<uint16_t>(phase * 3), 2, 5, kWorkB);
    ++phase;
  });
}
BENCHMARK(BM_SineWarpToScreen);

void BM_PlasmaUnchained(benchmark::State& state) {
  Bench b(/*unchained=*/true);
  b.Run(state, [&] { b.kernels->PlasmaUnchained(0, 0, 40, 25, 3, 5, 2, 7, 1, 2, 3, 4, 0); });
}
BENCHMARK(BM_PlasmaUnchained);

void BM_ZoomBlit(benchmark::State& state) {
  Bench b;
  b.Run(state, [&] { b.kernels->ZoomBlit(400, 10, 10, kWorkB, kVideoMem); });
}
BENCHMARK(BM_ZoomBlit);

void BM_GouraudQuad(benchmark::State& state) {
  Bench b;
  dawnsight::QuadRasteriser quad(*b.machine);
  b.Run(state, [&] { quad.GouraudQuad(20, 10, 2, 300, 30, 40, 280, 190, 20, 40, 170, 10); });
}
BENCHMARK(BM_GouraudQuad);

void BM_GouraudQuadToScreen(benchmark::State& state) {
  Bench b;
  dawnsight::QuadRasteriser quad(*b.machine);
  b.Run(state, [&] { quad.GouraudQuadToScreen(20, 10, 2, 300, 30, 40, 280, 190, 20, 40, 170, 10); });
}
BENCHMARK(BM_GouraudQuadToScreen);

}  // namespace
