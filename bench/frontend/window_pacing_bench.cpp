// How well a real host keeps the window's presentation: a moving picture of 70 frames a second presented
// for a second and a half on an X server of its own (Xvfb, no vsync) with the host's clock and SDL's dummy
// sound device, in each mode. The counters are shares of the refreshes: on the display's grid (one period
// after the one before), and showing what the presentation picked (its frames had come in time). A busy
// host lowers both; the tests check the arithmetic on a clock they drive instead.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/frontend/presentation.h"
#include "platform/frontend/window.h"
#include "tests/support/moving_bar.h"
#include "tests/support/x_server.h"

namespace {

using testsupport::MovingBar;

void BM_WindowPacing(benchmark::State& state) {
  const auto mode = static_cast<pc::present::Mode>(state.range(0));
  state.SetLabel(pc::present::ModeName(mode));
  testsupport::XServer server(1280, 1024);
  if (!server.ok()) {
    state.SkipWithError(server.error().c_str());
    return;
  }
  ::setenv("DISPLAY", server.display().c_str(), 1);
  ::unsetenv("WAYLAND_DISPLAY");
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::vector<pc::vga::Frame> bars;
  for (int64_t k = 0; k < 106; ++k) bars.push_back(MovingBar(k));
  double refreshes = 0, on_grid = 0, as_picked = 0;
  for (auto _ : state) {
    pc::Machine machine{pc::MachineConfig{}};
    pc::Options options;
    options.program = "pacing";
    options.window = true;
    options.present = mode;
    pc::Window window(options, machine);
    std::vector<pc::Window::Presentation> seen;
    window.SetPresentationObserver([&](const pc::Window::Presentation& p) { seen.push_back(p); });
    for (int64_t k = 0; k < 105; ++k) {
      window.OnFrame(bars[static_cast<size_t>(k)]);
      window.Poll();
    }
    const double hz = window.RefreshHz();
    for (size_t i = 0; i < seen.size(); ++i) {
      refreshes += 1;
      as_picked += seen[i].shown == seen[i].pick;
      if (i > 0 && std::abs((seen[i].time - seen[i - 1].time) * hz - 1) < 0.1) on_grid += 1;
    }
  }
  state.counters["refreshes"] = benchmark::Counter(refreshes, benchmark::Counter::kAvgIterations);
  state.counters["on_grid"] = refreshes > 0 ? on_grid / refreshes : 0;
  state.counters["as_picked"] = refreshes > 0 ? as_picked / refreshes : 0;
}
BENCHMARK(BM_WindowPacing)
    ->Arg(static_cast<int>(pc::present::Mode::kNearest))
    ->Arg(static_cast<int>(pc::present::Mode::kBlend))
    ->Arg(static_cast<int>(pc::present::Mode::kNative))
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
