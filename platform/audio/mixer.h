// The sound output of the machine: a mixer of sources feeding sinks, on the machine's clock.
//
// Models: the machine's audio as one stream of 48 kHz stereo 16-bit samples in virtual time. Sample n
// (a pair of values, left then right) belongs to time SampleTime(n) = n / 48000 s, rounded up to the
// picosecond. Sources (the MOD player, the OPL2, a test tone) produce the samples of a stretch of
// virtual time; the mixer adds them, clips the sum to 16 bits and hands the block to every sink (the
// host's sound device, a WAV file, the video recorder). Each sample is produced exactly once, in order,
// however the stretches fall.
//
// The mixer runs on the clock as a timed device, at least every kBlockSamples samples, and whenever
// someone calls RunUntil: a source about to change its sound (a register write to a synthesiser) calls
// RunUntil(machine.Now()) first, so that the samples before the change are made with the old state;
// outputs call it at each frame, so that sound exists up to the frame's time.
//
// Leaves out: resampling (every source renders at 48 kHz itself), volume controls, effects.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "platform/bus.h"

namespace pc::audio {

inline constexpr int64_t kSampleRate = 48000;
inline constexpr int kChannels = 2;

// Time of sample n: n / 48000 s, rounded up to the picosecond.
constexpr Picos SampleTime(int64_t n) {
  return static_cast<Picos>((static_cast<__int128>(n) * kPicosPerSecond + kSampleRate - 1) / kSampleRate);
}

// Number of samples whose time lies before t (so SamplesBefore(SampleTime(n)) = n).
constexpr int64_t SamplesBefore(Picos t) {
  if (t <= 0) return 0;
  return static_cast<int64_t>((static_cast<__int128>(t - 1) * kSampleRate) / kPicosPerSecond) + 1;
}

// Something that makes sound.
class Source {
 public:
  virtual ~Source() = default;
  // Writes the samples whose times lie in [from, to): out holds 2 * (SamplesBefore(to) -
  // SamplesBefore(from)) values, left and right interleaved, and the first of them is sample
  // SamplesBefore(from). Every value must be written (0 for silence).
  virtual void Render(Picos from, Picos to, std::span<int16_t> out) = 0;
};

// Something that takes the mixed sound.
class Sink {
 public:
  virtual ~Sink() = default;
  // The next block of samples, in order: first is the number of its first sample; stereo holds left
  // and right interleaved. Valid only during the call.
  virtual void OnSamples(int64_t first, std::span<const int16_t> stereo) = 0;
};

class Mixer : public Bus::TimedDevice {
 public:
  // The longest stretch between two runs on the clock (5.3 ms), and the most samples made in one go.
  static constexpr int64_t kBlockSamples = 256;

  Mixer();

  // Sources and sinks are not owned; remove them before they go away.
  void AddSource(Source* source);
  void RemoveSource(Source* source);
  void AddSink(Sink* sink);
  void RemoveSink(Sink* sink);
  bool HasSources() const { return !sources_.empty(); }

  // Produces every sample before now that has not been produced yet.
  void RunUntil(Picos now) override;
  Picos NextEvent() const override { return next_event_; }

  // The number of samples produced so far (all samples before SampleTime(SamplesDone())).
  int64_t SamplesDone() const { return done_; }

 private:
  void RenderBlock(int64_t first, int64_t count);

  int64_t done_ = 0;             // samples produced so far
  // Kept with done_, as the clock asks for them far more often than samples are made:
  Picos done_time_ = SampleTime(0);                 // SampleTime(done_): nothing before it is left to make
  Picos next_event_ = SampleTime(kBlockSamples);   // SampleTime(done_ + kBlockSamples)
  std::vector<Source*> sources_;
  std::vector<Sink*> sinks_;
  std::vector<int16_t> scratch_;  // one source's block
  std::vector<int32_t> sum_;      // the sum of the sources, before clipping
  std::vector<int16_t> out_;      // the clipped block the sinks get
};

// A test source: a sine tone of the given frequency and amplitude on both channels, its phase taken
// from the sample number, so that the tone is the same however it is cut into stretches.
class SineSource : public Source {
 public:
  SineSource(double hz, int16_t amplitude) : hz_(hz), amplitude_(amplitude) {}
  void Render(Picos from, Picos to, std::span<int16_t> out) override;

 private:
  double hz_;
  int16_t amplitude_;
};

}  // namespace pc::audio
