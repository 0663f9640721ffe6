// The host's sound device for a window run: the mixer's samples (48 kHz stereo) go to it through SDL's
// queue, started with kQueueStart of silence; the machine's lead over the window's clock keeps about as
// much queued (see window.h), and Heard tells the window's clock what the device is playing. A host without
// a sound device runs silently with one warning.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <span>

#include "platform/audio/mixer.h"
#include "platform/frontend/kept_sound.h"
#include "platform/frontend/player.h"

namespace pc {

class HostAudio : public audio::Sink, public SoundDevice {
 public:
  // Opens the default device and takes the mixer's samples (none until Start).
  explicit HostAudio(audio::Mixer& mixer);
  ~HostAudio() override;
  HostAudio(const HostAudio&) = delete;
  HostAudio& operator=(const HostAudio&) = delete;

  bool Open() const { return device_ != 0; }
  // Queues the starting silence and lets the device play.
  void Start() override;
  // Seconds of sound waiting in the queue.
  double Queued() const;
  // The virtual time (seconds) of the sound the device is playing now: what it has taken from the queue,
  // less its own buffer. Nothing before the first samples are queued, after Drain, or without a device.
  std::optional<double> Heard() const override;
  void OnSamples(int64_t, std::span<const int16_t> stereo) override;
  // Lets the queued sound play out (at most a tenth of a second), then stops taking more.
  void Drain();

  // Pause: the sound stops within kEdge (and the device's own buffer), faded out from what comes next
  // (no click; `at`, the pause's virtual time, when nothing was queued yet),
  // and the device plays silence; the mixer's samples are kept but not queued meanwhile.
  void Pause(double at) override;
  // Goes on from virtual time `at` (where the pause left off, or later after frame steps), faded in.
  void Resume(double at) override;
  bool Paused() const { return paused_; }
  // A new machine (a seek): its mixer's samples from now on, the queue emptied; Start again to play.
  void Attach(audio::Mixer& mixer) override;

 private:
  static void Warn(const char* why);

  audio::Mixer* mixer_;
  SDL_AudioDeviceID device_ = 0;
  bool started_ = false;
  bool drained_ = false;          // Drain has been called
  int64_t buffer_samples_ = 0;    // the device's own buffer, in sample frames
  int64_t silence_samples_ = 0;   // the silence queued by Start
  int64_t queued_samples_ = 0;    // every sample frame queued so far, the silence too
  std::optional<int64_t> first_;  // the mixer's number of the first sample queued after the silence
  bool paused_ = false;
  int64_t ramp_length_ = 0, ramp_done_ = 0;  // the rise of the first samples after Start
  // The latest second of samples the mixer made (queued or not): what a resume plays from.
  KeptSound kept_{2 * audio::kSampleRate};
  void Queue(std::span<const int16_t> stereo);
};

}  // namespace pc
