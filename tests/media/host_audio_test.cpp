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

}  // namespace
}  // namespace pc
