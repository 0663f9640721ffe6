#include "platform/frontend/host_audio.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/frontend/wall_clock.h"

namespace pc {
namespace {

// ALSA writes a line to standard error of its own for every step of a device search that fails (no card,
// no default device): SDL's message says what failed, and Warn prints it once.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

HostAudio::HostAudio(audio::Mixer& mixer) : mixer_(mixer) {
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
  mixer_.AddSink(this);
}

HostAudio::~HostAudio() {
  if (device_ == 0) return;
  mixer_.RemoveSink(this);
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void HostAudio::Start() {
  if (device_ == 0 || started_) return;
  started_ = true;
  std::vector<int16_t> silence(static_cast<size_t>(kQueueStart * audio::kSampleRate) * audio::kChannels, 0);
  SDL_QueueAudio(device_, silence.data(), static_cast<Uint32>(silence.size() * sizeof(int16_t)));
  silence_samples_ = queued_samples_ = static_cast<int64_t>(silence.size()) / audio::kChannels;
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
  SDL_QueueAudio(device_, stereo.data(), static_cast<Uint32>(stereo.size_bytes()));
  queued_samples_ += static_cast<int64_t>(stereo.size()) / audio::kChannels;
}

void HostAudio::Drain() {
  if (device_ == 0) return;
  mixer_.RemoveSink(this);
  drained_ = true;
  const double until = WallSeconds() + std::min(Queued(), 0.1);
  SleepUntil(until);
  SDL_PauseAudioDevice(device_, 1);
}

void HostAudio::Warn(const char* why) { std::fprintf(stderr, "no sound device (%s): the run is silent\n", why); }

}  // namespace pc
