#include "platform/frontend/host_audio.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/frontend/wall_clock.h"

namespace pc {
namespace {

// What the device is heard playing, on SDL's dummy device (which takes its 512-sample blocks in real
// time or a little faster): nothing before the first samples, then the time of the first queued sample
// less the starting silence and the device's buffer, moving on with the device and never past what was
// queued; nothing after the drain.
TEST(HostAudio, HeardFollowsTheDeviceFromTheFirstQueuedSample) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  audio::Mixer mixer;
  HostAudio device(mixer);
  ASSERT_TRUE(device.Open());
  EXPECT_FALSE(device.Heard());
  const double started = WallSeconds();
  device.Start();
  EXPECT_FALSE(device.Heard()) << "no samples yet";
  // Half a second of sound whose first sample is the mixer's sample 96000 (virtual time 2 s).
  const std::vector<int16_t> sound(48000, 0);
  device.OnSamples(96000, sound);
  const std::optional<double> first = device.Heard();
  const double first_wall = WallSeconds();
  ASSERT_TRUE(first);
  const double buffer = 512.0 / 48000;
  // The silence and the device's buffer are ahead of the first sample, less what the device has taken
  // since it started: never more than the dummy's 7% over the wall time that passed (however late this
  // thread ran meanwhile).
  const double base = 2.0 - HostAudio::kQueueStart - buffer;
  EXPECT_GE(*first, base - 3 * buffer);
  EXPECT_LE(*first, base + (first_wall - started) * 1.07 + 3 * buffer);
  // It moves on (the limit only keeps a dead device thread from hanging the test), and no faster than
  // the dummy's 7% over real time.
  std::optional<double> later = first;
  for (int i = 0; i < 6000 && later && *later - *first <= 0.05; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    later = device.Heard();
  }
  const double waited = WallSeconds() - first_wall;
  ASSERT_TRUE(later);
  EXPECT_GT(*later - *first, 0.05);
  EXPECT_LE(*later - *first, waited * 1.07 + 3 * buffer);
  EXPECT_LE(*later, 2.5);
  device.Drain();
  EXPECT_FALSE(device.Heard());
}

// A pause drops what the device holds for a short fade and keeps the mixer's samples unqueued; play goes
// on from the moment it is given (after frame steps, a later one), with Heard counting from there.
TEST(HostAudio, PauseFadesOutAndResumeGoesOnFromTheMomentGiven) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  audio::Mixer mixer;
  HostAudio device(mixer);
  ASSERT_TRUE(device.Open());
  device.Start();
  const std::vector<int16_t> second(2 * 48000, 1000);
  device.OnSamples(96000, second);  // virtual time 2 s to 3 s
  device.Pause(2.2);
  EXPECT_TRUE(device.Paused());
  EXPECT_LE(device.Queued(), HostAudio::kEdge + 1e-6) << "only the fade is left to play";
  device.OnSamples(144000, second);  // 3 s to 4 s, made while paused: kept, not queued
  EXPECT_LE(device.Queued(), HostAudio::kEdge + 1e-6);
  device.Resume(2.5);
  EXPECT_FALSE(device.Paused());
  // From 2.5 s to the newest sample, 4 s (the device may have taken some already on a slow host).
  EXPECT_LE(device.Queued(), 1.5 + 1e-6);
  EXPECT_GT(device.Queued(), 1.0);
  const std::optional<double> heard = device.Heard();
  ASSERT_TRUE(heard);
  const double buffer = 512.0 / 48000;
  EXPECT_GE(*heard, 2.5 - 2 * buffer) << "the device goes on from 2.5 s, not from before the pause";
  EXPECT_LT(*heard, 3.0);
  device.Drain();
}

}  // namespace
}  // namespace pc
