#include "platform/frontend/host_audio.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/clock.h"
#include "platform/frontend/wall_clock.h"

namespace pc {
namespace {

// ALSA writes a line to standard error of its own for every step of a device search that fails (no card,
// no default device): SDL's message says what failed, and Warn prints it once.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

HostAudio::HostAudio(audio::Mixer& mixer) : mixer_(&mixer) {
  // SDL loads the same ALSA library, so its handler is the one set here.
  snd_lib_error_set_handler(QuietAlsa);
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Warn(SDL_GetError());
    return;
  }
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(audio::kSampleRate);
  want.format = AUDIO_S16SYS;
  want.channels = audio::kChannels;
  want.samples = 512;
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) {
    Warn(SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  buffer_samples_ = have.samples;
  mixer_->AddSink(this);
}

HostAudio::~HostAudio() {
  if (device_ == 0) return;
  mixer_->RemoveSink(this);
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void HostAudio::Start() {
  if (device_ == 0 || started_) return;
  started_ = true;
  std::vector<int16_t> silence(static_cast<size_t>(kQueueStart * audio::kSampleRate) * audio::kChannels, 0);
  SDL_QueueAudio(device_, silence.data(), static_cast<Uint32>(silence.size() * sizeof(int16_t)));
  silence_samples_ = queued_samples_ = static_cast<int64_t>(silence.size()) / audio::kChannels;
  ramp_length_ = static_cast<int64_t>(kEdge * audio::kSampleRate);
  ramp_done_ = 0;
  SDL_PauseAudioDevice(device_, 0);
}

double HostAudio::Queued() const {
  if (device_ == 0) return 0;
  return static_cast<double>(SDL_GetQueuedAudioSize(device_)) / (audio::kSampleRate * audio::kChannels * 2);
}

std::optional<double> HostAudio::Heard() const {
  if (device_ == 0 || !first_ || drained_) return std::nullopt;
  const int64_t waiting = SDL_GetQueuedAudioSize(device_) / (audio::kChannels * 2);
  const int64_t played = queued_samples_ - waiting - buffer_samples_;
  return static_cast<double>(*first_ - silence_samples_ + played) / audio::kSampleRate;
}

void HostAudio::OnSamples(int64_t first, std::span<const int16_t> stereo) {
  if (!started_) return;
  if (!first_) first_ = first;
  kept_.Add(first, stereo);
  if (paused_) return;
  if (ramp_done_ < ramp_length_) {
    // The first samples after a start rise from silence (a seek starts amid the sound).
    std::vector<int16_t> block(stereo.begin(), stereo.end());
    for (size_t i = 0; i + 1 < block.size() && ramp_done_ < ramp_length_; i += 2, ++ramp_done_) {
      block[i] = static_cast<int16_t>(block[i] * ramp_done_ / ramp_length_);
      block[i + 1] = static_cast<int16_t>(block[i + 1] * ramp_done_ / ramp_length_);
    }
    Queue(block);
    return;
  }
  Queue(stereo);
}

void HostAudio::Queue(std::span<const int16_t> stereo) {
  SDL_QueueAudio(device_, stereo.data(), static_cast<Uint32>(stereo.size_bytes()));
  queued_samples_ += static_cast<int64_t>(stereo.size()) / audio::kChannels;
}

namespace {

// The kept samples from mixer sample `from` on, count of them at most, with a linear ramp over the first
// `ramp` (rising) or over all of them (falling).
std::vector<int16_t> Ramp(const std::vector<int16_t>& kept, int64_t kept_first, int64_t from, int64_t count,
                          bool rising, int64_t ramp) {
  const int64_t have = static_cast<int64_t>(kept.size()) / 2;
  const int64_t start = std::clamp<int64_t>(from - kept_first, 0, have);
  const int64_t n = std::min(count, have - start);
  std::vector<int16_t> out(kept.begin() + 2 * start, kept.begin() + 2 * (start + n));
  const int64_t span = rising ? std::min(ramp, n) : n;
  for (int64_t i = 0; i < span; ++i) {
    const int64_t g = rising ? i : span - 1 - i;
    for (int c = 0; c < 2; ++c) {
      int16_t& v = out[static_cast<size_t>(2 * i + c)];
      v = static_cast<int16_t>(v * g / std::max<int64_t>(span, 1));
    }
  }
  return out;
}

}  // namespace

void HostAudio::Pause(double at) {
  if (device_ == 0 || paused_) return;
  paused_ = true;
  if (!started_) return;
  // What waits in the queue is dropped; a short fade of the sound that comes next takes its place: the
  // first sample still queued (what the device's own buffer plays meanwhile runs on into it), or the
  // sound at `at` before any was queued.
  int64_t from = audio::SamplesBefore(static_cast<Picos>(at * static_cast<double>(kPicosPerSecond)));
  if (first_) {
    const int64_t waiting = SDL_GetQueuedAudioSize(device_) / (audio::kChannels * 2);
    from = *first_ - silence_samples_ + queued_samples_ - waiting;
  }
  SDL_ClearQueuedAudio(device_);
  const auto edge = static_cast<int64_t>(kEdge * audio::kSampleRate);
  const std::vector<int16_t> fade = Ramp(kept_.samples(), kept_.first(), from, edge, false, edge);
  SDL_QueueAudio(device_, fade.data(), static_cast<Uint32>(fade.size() * sizeof(int16_t)));
}

void HostAudio::Resume(double at) {
  if (device_ == 0 || !paused_) return;
  paused_ = false;
  if (!started_) return;
  SDL_ClearQueuedAudio(device_);
  const int64_t from = audio::SamplesBefore(static_cast<Picos>(std::max(at, 0.0) * static_cast<double>(kPicosPerSecond)));
  const auto edge = static_cast<int64_t>(kEdge * audio::kSampleRate);
  const std::vector<int16_t> rest = Ramp(kept_.samples(), kept_.first(), from, INT64_MAX, true, edge);
  // The accounting of Heard starts again: the queue now begins at `from`.
  first_ = from;
  silence_samples_ = queued_samples_ = 0;
  Queue(rest);
}

void HostAudio::Attach(audio::Mixer& mixer) {
  if (device_ == 0) {
    mixer_ = &mixer;
    return;
  }
  if (!drained_) mixer_->RemoveSink(this);
  mixer_ = &mixer;
  mixer_->AddSink(this);
  // What is playing fades out (as at a pause), then the device is silent until the new run starts.
  if (started_ && !paused_) {
    if (const std::optional<double> heard = Heard()) Pause(*heard);
  }
  const double fading = Queued();
  SleepUntil(WallSeconds() + std::min(fading, kEdge));
  SDL_ClearQueuedAudio(device_);
  started_ = drained_ = paused_ = false;
  first_.reset();
  kept_.Clear();
  silence_samples_ = queued_samples_ = 0;
}

void HostAudio::Drain() {
  if (device_ == 0) return;
  mixer_->RemoveSink(this);
  drained_ = true;
  const double until = WallSeconds() + std::min(Queued(), 0.1);
  SleepUntil(until);
  SDL_PauseAudioDevice(device_, 1);
}

void HostAudio::Warn(const char* why) { std::fprintf(stderr, "no sound device (%s): the run is silent\n", why); }

}  // namespace pc
