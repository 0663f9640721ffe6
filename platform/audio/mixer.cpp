/*
 * Turns elapsed machine time into audio. RunUntil converts the time to a sample number and has
 * RenderBlock fill the gap in pieces, moving done_ on after each one. RenderBlock has the sources
 * render the same stretch, mixes them and passes the block to the sinks. SineSource keeps no
 * running phase between calls.
 */
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pc::audio {

Mixer::Mixer()
    : scratch_(kBlockSamples * kChannels), sum_(kBlockSamples * kChannels), out_(kBlockSamples * kChannels) {}

void Mixer::AddSource(Source* source) { sources_.push_back(source); }

void Mixer::RemoveSource(Source* source) { std::erase(sources_, source); }

void Mixer::AddSink(Sink* sink) { sinks_.push_back(sink); }

void Mixer::RemoveSink(Sink* sink) { std::erase(sinks_, sink); }

void Mixer::RunUntil(Picos now) {
  if (now <= done_time_) return;  // SamplesBefore(now) <= done_
  const int64_t target = SamplesBefore(now);
  while (done_ < target) {
    // With 600 samples due the blocks are 256, 256 and 88; the cap keeps each within the buffers
    // sized in the constructor.
    const int64_t count = std::min(target - done_, kBlockSamples);
    RenderBlock(done_, count);
    done_ += count;
  }
  done_time_ = SampleTime(done_);
  next_event_ = SampleTime(done_ + kBlockSamples);
}

void Mixer::RenderBlock(int64_t first, int64_t count) {
  const size_t values = static_cast<size_t>(count * kChannels);
  const Picos from = SampleTime(first);
  const Picos to = SampleTime(first + count);
  std::span<int16_t> out(out_.data(), values);
  // A lone source writes straight into out_, as its 16-bit values need no clipping; with no
  // sources the other branch still hands the sinks silence.
  if (sources_.size() == 1) {
    sources_[0]->Render(from, to, out);
  } else {
    std::fill_n(sum_.begin(), values, 0);
    for (Source* s : sources_) {
      std::span<int16_t> block(scratch_.data(), values);
      s->Render(from, to, block);
      for (size_t i = 0; i < values; ++i) sum_[i] += block[i];
    }
    // Two sources at 30000 sum to 60000, which becomes 32767 here instead of wrapping negative.
    for (size_t i = 0; i < values; ++i) out[i] = static_cast<int16_t>(std::clamp(sum_[i], -32768, 32767));
  }
  for (Sink* s : sinks_) s->OnSamples(first, out);
}

void SineSource::Render(Picos from, Picos to, std::span<int16_t> out) {
  const int64_t first = SamplesBefore(from);
  const int64_t count = SamplesBefore(to) - first;
  for (int64_t i = 0; i < count; ++i) {
    // The phase in whole turns, reduced before scaling so that long runs keep their precision.
    const double turns = std::fmod(hz_ * static_cast<double>(first + i) / kSampleRate, 1.0);
    const auto v = static_cast<int16_t>(std::lround(amplitude_ * std::sin(2 * std::numbers::pi * turns)));
    out[static_cast<size_t>(2 * i)] = v;
    out[static_cast<size_t>(2 * i + 1)] = v;
  }
}

}  // namespace pc::audio
