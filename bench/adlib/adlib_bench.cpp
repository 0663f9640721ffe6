// The viewer's music: the OPL2's emulator rendering, the HSC kit's ticks and their port writes. Items are
// samples of sound (48000 a second of virtual time).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "platform/machine.h"
#include "pxo94nfo/hsc_kit.h"

namespace pxo94nfo {
namespace {

std::vector<uint8_t> Song() {
  std::ifstream in(SONG_FILE, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One second of virtual time on a machine whose kit plays the viewer's song.
void BM_SongOneSecond(benchmark::State& state) {
  pc::Machine m(pc::MachineConfig{});
  HscKit kit(m);
  std::vector<uint8_t> song = Song();
  pc::Regs r;
  r.ax = HscKit::kStart << 8;
  r.buffer = song.data();
  m.CallHandler(kit.Entry(), r);
  for (auto _ : state) m.Spend(pc::kPicosPerSecond);
  state.SetItemsProcessed(state.iterations() * 48000);
}
BENCHMARK(BM_SongOneSecond)->Unit(benchmark::kMillisecond);

// The same second on a machine whose card has never been written: the emulator is not run.
void BM_QuietCardOneSecond(benchmark::State& state) {
  pc::Machine m(pc::MachineConfig{});
  for (auto _ : state) m.Spend(pc::kPicosPerSecond);
  state.SetItemsProcessed(state.iterations() * 48000);
}
BENCHMARK(BM_QuietCardOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pxo94nfo
