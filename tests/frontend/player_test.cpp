// The player on a clock of the test's own: pause holds the clock and the picture, a step shows exactly
// the next frame, play goes on from where the pause left off, and the machine is held kLead ahead.
#include "platform/frontend/player.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/vga/timing.h"

namespace pc {
namespace {

// Wall time that moves only when the player sleeps (or the test says so).
class TestClock : public HostClock {
 public:
  double Now() override { return now; }
  void SleepUntil(double wall) override { now = std::max(now, wall); }
  double now = 100.0;
};

// Records the number of each frame shown.
class TestScreen : public Player::Screen {
 public:
  bool Show(const vga::Frame& picture) override {
    shown.push_back(picture.number);
    return false;
  }
  std::vector<int64_t> shown;
};

vga::Frame FrameNumber(int64_t n) {
  vga::Frame f;
  f.number = n;
  f.time = vga::FrameTime(n);
  f.width = 640;
  f.height = 400;
  f.rgb.assign(640 * 400, static_cast<uint32_t>(n));
  return f;
}

class PlayerTest : public ::testing::Test {
 protected:
  // Gives the player frames while it lets the machine go on, up to frame `until`.
  void RunTo(int64_t until) {
    while (next_ <= until) {
      player_.OnFrame(FrameNumber(next_++));
      if (!player_.Pace()) return;
    }
  }
  TestClock clock_;
  TestScreen screen_;
  KeyHistory keys_;
  Player player_{present::Mode::kNearest, screen_, nullptr, keys_, clock_};
  int64_t next_ = 0;
};

TEST_F(PlayerTest, PauseHoldsStepShowsTheNextFrameAndPlayGoesOnFromThere) {
  RunTo(100);
  ASSERT_FALSE(screen_.shown.empty());
  const int64_t before = player_.FrameShown();
  EXPECT_GT(before, 80);
  // The machine is held about kLead ahead of what is shown.
  EXPECT_LE(player_.Newest().number - before, 6);

  player_.SetPaused(true);
  const double held = player_.ClockNow();
  const size_t presented = screen_.shown.size();
  clock_.now += 5.0;  // five seconds of wall time pass
  RunTo(200);
  EXPECT_EQ(player_.ClockNow(), held);
  EXPECT_EQ(player_.FrameShown(), before);
  EXPECT_EQ(screen_.shown.size(), presented) << "nothing new is shown while paused";
  EXPECT_LT(next_, 200) << "the machine waits while paused";

  for (int step = 1; step <= 10; ++step) {
    player_.StepFrame();
    RunTo(200);
    EXPECT_EQ(player_.FrameShown(), before + step) << "step " << step;
  }
  EXPECT_EQ(screen_.shown.back(), before + 10);

  // Play: the clock goes on from the stepped frame's moment.
  const double at = player_.ClockNow();
  player_.SetPaused(false);
  EXPECT_NEAR(player_.ClockNow(), at, 1e-9);
  const double wall = clock_.now;
  RunTo(next_ + 70);
  EXPECT_NEAR(player_.ClockNow() - at, clock_.now - wall, 1e-9) << "the clock runs with the wall again";
  EXPECT_GT(player_.FrameShown(), before + 10);
}

TEST_F(PlayerTest, AfterARestartThePlayerStartsAgainFromTheNewRunsFrames) {
  RunTo(300);
  player_.SetPaused(true);
  player_.Restart();
  // The new run's frames begin at 40 (a seek back): paused, its first frame is shown and waits.
  next_ = 40;
  RunTo(60);
  EXPECT_EQ(player_.FrameShown(), 40);
  EXPECT_EQ(screen_.shown.back(), 40);
  player_.StepFrame();
  RunTo(60);
  EXPECT_EQ(player_.FrameShown(), 41);
}

}  // namespace
}  // namespace pc
