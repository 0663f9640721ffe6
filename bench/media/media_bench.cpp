// The sound and video outputs: mixing, scaling a frame for the recorder, and recording through ffmpeg.
// The recording's "speed" counter is the multiple of real time (seconds of video per second).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/frontend/recorder.h"

namespace pc {
namespace {

struct Discard : audio::Sink {
  int64_t values = 0;
  void OnSamples(int64_t, std::span<const int16_t> stereo) override { values += static_cast<int64_t>(stereo.size()); }
};

void BM_MixTwoTonesOneSecond(benchmark::State& state) {
  audio::SineSource a(440.0, 8000), b(660.0, 8000);
  Discard out;
  for (auto _ : state) {
    audio::Mixer m;
    m.AddSource(&a);
    m.AddSource(&b);
    m.AddSink(&out);
    m.RunUntil(kPicosPerSecond);
  }
  state.SetItemsProcessed(state.iterations() * audio::kSampleRate);
}
BENCHMARK(BM_MixTwoTonesOneSecond);

// A moving full-screen picture of 320x200 pixels, doubled to 640x400, as the graphics parts show.
vga::Frame Plasma(int64_t n) {
  vga::Frame f;
  f.number = n;
  f.time = PeriodStart(0, n + 1, kLinesPerFrame, kScanLinesPerSecond);
  f.mode = vga::DisplayMode::kMode13h;
  f.width = 640;
  f.height = 400;
  f.rgb.resize(640 * 400);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const double v = std::sin(x * 0.05 + n * 0.1) + std::sin(y * 0.07 - n * 0.05) + std::sin((x + y) * 0.03);
      const auto c = static_cast<uint32_t>((v + 3) * 42);
      const uint32_t rgb = c << 16 | ((c * 3) & 0xFF) << 8 | (255 - c);
      for (int dy = 0; dy < 2; ++dy) {
        uint32_t* p = &f.rgb[static_cast<size_t>(2 * y + dy) * 640 + 2 * x];
        p[0] = p[1] = rgb;
      }
    }
  }
  return f;
}

// The default recording's picture: one frame drawn sharp at 960x720 on one thread.
void BM_ScaleFrameForRecording(benchmark::State& state) {
  const vga::Frame f = Plasma(0);
  std::vector<uint32_t> out(static_cast<size_t>(kRecordWidth) * kRecordHeight);
  look::LookRenderer renderer;
  for (auto _ : state) {
    renderer.Draw(look::Look::kSharp, f.rgb, f.width, f.height, kRecordWidth, kRecordHeight, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ScaleFrameForRecording);

// Ten seconds of moving graphics with a tone, recorded to an MP4 (encoding and the final mux).
void BM_RecordTenSeconds(benchmark::State& state) {
  constexpr int kFrames = 701;
  std::vector<vga::Frame> frames;
  for (int i = 0; i < 64; ++i) frames.push_back(Plasma(i));
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "media_bench.mp4";
  for (auto _ : state) {
    Machine machine{MachineConfig{}};
    audio::SineSource tone(440.0, 8000);
    machine.mixer().AddSource(&tone);
    {
      Recorder rec(file, machine);
      for (int n = 0; n < kFrames; ++n) {
        vga::Frame& f = frames[static_cast<size_t>(n % 64)];
        f.number = n;
        f.time = PeriodStart(0, n + 1, kLinesPerFrame, kScanLinesPerSecond);
        rec.OnFrame(f);
      }
      rec.Finish(0);
    }
    machine.mixer().RemoveSource(&tone);
  }
  std::filesystem::remove(file);
  const double seconds = kFrames * static_cast<double>(kLinesPerFrame) / kScanLinesPerSecond;
  state.counters["speed"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RecordTenSeconds)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace pc
