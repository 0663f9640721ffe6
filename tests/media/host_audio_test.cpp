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

}  // namespace
}  // namespace pc
