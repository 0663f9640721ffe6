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
  device.Start();
  EXPECT_FALSE(device.Heard()) << "no samples yet";
  // Half a second of sound whose first sample is the mixer's sample 96000 (virtual time 2 s).
  const std::vector<int16_t> sound(48000, 0);
  const double start = WallSeconds();
  device.OnSamples(96000, sound);
  const std::optional<double> first = device.Heard();
  ASSERT_TRUE(first);
  const double buffer = 512.0 / 48000;
  // Before the device has taken more than a block or two, the silence and its buffer are still ahead.
  EXPECT_NEAR(*first, 2.0 - HostAudio::kQueueStart - buffer, 3 * buffer);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double waited = WallSeconds() - start;
  const std::optional<double> later = device.Heard();
  ASSERT_TRUE(later);
  // It moved on, and no faster than the dummy's 7% over real time (a busy host may delay its thread).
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
