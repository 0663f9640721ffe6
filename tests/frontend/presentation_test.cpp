#include "platform/frontend/presentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace pc::present {
namespace {

// The source frames a refresh grid of refresh_hz shows over `refreshes` refreshes, in nearest mode.
std::vector<int64_t> NearestFrames(double refresh_hz, int refreshes, double phase = 0.37) {
  std::vector<int64_t> frames;
  for (int r = 0; r < refreshes; ++r) {
    frames.push_back(PickForRefresh(Mode::kNearest, (r + phase) / refresh_hz, 0.0, refresh_hz).frame);
  }
  return frames;
}

TEST(Presentation, NearestAt60HzPassesOverOneFrameInSevenAtARegularStep) {
  const std::vector<int64_t> frames = NearestFrames(60.0, 6000);
  std::map<int64_t, int> steps;
  std::vector<int> two_steps;  // the refresh indices where two frames are passed at once
  for (size_t i = 1; i < frames.size(); ++i) {
    const int64_t step = frames[i] - frames[i - 1];
    ++steps[step];
    if (step == 2) two_steps.push_back(static_cast<int>(i));
  }
  ASSERT_EQ(steps.size(), 2u) << "only steps of one and two frames";
  EXPECT_GT(steps[1], 0);
  // 70.09 frames over 60 refreshes: 10.09 frames a second passed over, one in 6.95 frames.
  const double skipped_per_second = steps[2] / 100.0;
  EXPECT_NEAR(skipped_per_second, kFrameRate - 60.0, 0.02);
  // Regular: the gaps between two-frame steps are 5 or 6 refreshes, never bunched.
  for (size_t i = 1; i < two_steps.size(); ++i) {
    const int gap = two_steps[i] - two_steps[i - 1];
    EXPECT_TRUE(gap == 5 || gap == 6) << "gap " << gap << " at refresh " << two_steps[i];
  }
}

TEST(Presentation, EveryModeShowsEachFrameOnceOnADisplayLockedToTheFrames) {
  for (const double hz : {70.0, kFrameRate, 70.3}) {
    for (const Mode mode : {Mode::kNative, Mode::kNearest, Mode::kBlend}) {
      ASSERT_TRUE(LockedToFrames(hz)) << hz;
      // A display at the frame rate itself: refresh r falls inside frame r.
      for (int r = 0; r < 700; ++r) {
        const Pick p = PickForRefresh(mode, (r + 0.5) / kFrameRate, 0.0, hz);
        ASSERT_EQ(p, (Pick{r, r, 0})) << ModeName(mode) << " at " << hz << " Hz, refresh " << r;
      }
    }
  }
  EXPECT_FALSE(LockedToFrames(60.0));
  EXPECT_FALSE(LockedToFrames(72.0));
  EXPECT_FALSE(LockedToFrames(0.0));
}

TEST(Presentation, PicksByPosition) {
  struct Case {
    Mode mode;
    double position;
    Pick want;
  };
  const Case cases[] = {
      {Mode::kNearest, 0.0, {0, 0, 0}},
      {Mode::kNearest, -3.0, {0, 0, 0}},        // before the first frame: the first
      {Mode::kNearest, 4.99, {4, 4, 0}},
      {Mode::kNative, 4.99, {4, 4, 0}},
      {Mode::kBlend, 4.0, {4, 4, 0}},           // on a frame: that frame alone
      {Mode::kBlend, 4.25, {4, 5, 64}},
      {Mode::kBlend, 4.5, {4, 5, 128}},
      {Mode::kBlend, 4.999, {5, 5, 0}},         // rounds to the next frame
      {Mode::kBlend, 1e6 + 0.75, {1000000, 1000001, 192}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PickAt(c.mode, c.position), c.want) << ModeName(c.mode) << " at " << c.position;
  }
  for (const Mode m : {Mode::kNative, Mode::kNearest, Mode::kBlend}) EXPECT_EQ(ParseMode(ModeName(m)), m);
  EXPECT_FALSE(ParseMode("Blend"));
  EXPECT_FALSE(ParseMode(""));
}

TEST(Presentation, MixIsThePhaseWeightedMeanOfEachChannel) {
  const std::vector<uint32_t> a = {0x000000, 0xFFFFFF, 0x102030, 0xFF00FF, 0x00FF00};
  const std::vector<uint32_t> b = {0xFFFFFF, 0x000000, 0x302010, 0x00FF00, 0xFF00FF};
  for (const int w : {0, 1, 64, 128, 200, 255, 256}) {
    std::vector<uint32_t> out(a.size(), 0xFF000000u);
    Mix(a, b, w, out);
    for (size_t i = 0; i < a.size(); ++i) {
      for (const int shift : {0, 8, 16}) {
        const double want = ((a[i] >> shift & 0xFF) * (256.0 - w) + (b[i] >> shift & 0xFF) * w) / 256.0;
        EXPECT_LE(std::abs((out[i] >> shift & 0xFF) - want), 0.5) << "pixel " << i << " weight " << w;
      }
      EXPECT_EQ(out[i] >> 24, 0u);
    }
  }
  std::vector<uint32_t> same = a;  // in place
  Mix(same, b, 0, same);
  EXPECT_EQ(same, a);
}

TEST(Presentation, RefreshMeterLearnsTheDisplaysPeriodAndIgnoresMissedRefreshes) {
  RefreshMeter meter(60);
  EXPECT_DOUBLE_EQ(meter.Hz(), 60);
  EXPECT_FALSE(meter.Measured());
  // A display at 59.94 Hz whose presentations return with a little jitter, now and then a refresh late.
  const double period = 1 / 59.94;
  double t = 100;
  for (int i = 0; i < 200; ++i) {
    t += (i % 17 == 5 ? 2 : 1) * period;
    meter.Observe(t + (i % 3 - 1) * 0.0004);
  }
  EXPECT_TRUE(meter.Measured());
  EXPECT_NEAR(meter.Hz(), 59.94, 0.6);
  RefreshMeter unknown(0);
  EXPECT_DOUBLE_EQ(unknown.Hz(), 60);
}

TEST(Presentation, SoundClockKeepsTheDevicesPaceWithoutItsSteps) {
  // A device 0.1% faster than the host's clock, playing in blocks of 512 samples at 48 kHz.
  SoundClock clock;
  clock.Start(0, 0);
  const double block = 512 / 48000.0;
  double worst_late = 0;
  for (int i = 1; i <= 70 * 300; ++i) {  // five minutes of frames
    const double wall = i / kFrameRate;
    const double played = std::floor(wall * 1.001 / block) * block;
    clock.Observe(wall, played);
    if (i > 70 * 10) worst_late = std::max(worst_late, std::abs(clock.Now(wall) - wall * 1.001));
  }
  // After five minutes the clock is 0.3 s ahead of the host and within a block of the device.
  EXPECT_LT(worst_late, block);
  // It runs steadily: between observations it moves with the host's clock.
  EXPECT_DOUBLE_EQ(clock.Now(1000.5) - clock.Now(1000.0), 0.5);
  // A stall of the device is taken at once.
  clock.Observe(400, 100);
  EXPECT_DOUBLE_EQ(clock.Now(400), 100);
}

}  // namespace
}  // namespace pc::present
