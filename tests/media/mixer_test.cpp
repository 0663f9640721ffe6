#include "platform/audio/mixer.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace pc::audio {
namespace {

// Records everything the mixer hands out.
struct Collect : Sink {
  std::vector<int16_t> values;
  int64_t next = 0;
  bool in_order = true;
  void OnSamples(int64_t first, std::span<const int16_t> stereo) override {
    in_order = in_order && first == next;
    next = first + static_cast<int64_t>(stereo.size()) / 2;
    values.insert(values.end(), stereo.begin(), stereo.end());
  }
};

// A constant on both channels, to test the sum.
struct Level : Source {
  int16_t v;
  explicit Level(int16_t value) : v(value) {}
  void Render(Picos, Picos, std::span<int16_t> out) override { std::fill(out.begin(), out.end(), v); }
};

TEST(SampleClock, TimesAndCountsAgree) {
  for (int64_t n : {0LL, 1LL, 2LL, 47999LL, 48000LL, 48001LL, 123456789LL}) {
    EXPECT_EQ(SamplesBefore(SampleTime(n)), n) << n;
    EXPECT_EQ(SamplesBefore(SampleTime(n) + 1), n + 1) << n;
  }
  EXPECT_EQ(SamplesBefore(kPicosPerSecond), 48000);
  EXPECT_EQ(SamplesBefore(-5), 0);
}

// However virtual time is cut into stretches, every sample comes out once, in order, and equal to a
// rendering in one go.
TEST(Mixer, StretchesNeitherLoseNorDoubleSamples) {
  SineSource tone(997.0, 12000);
  Mixer whole, cut;
  Collect a, b;
  whole.AddSource(&tone);
  whole.AddSink(&a);
  cut.AddSource(&tone);
  cut.AddSink(&b);
  const Picos end = kPicosPerSecond / 3 + 12345;
  whole.RunUntil(end);
  std::mt19937_64 rng(7);
  Picos t = 0;
  while (t < end) {
    t = std::min(end, t + static_cast<Picos>(rng() % (kPicosPerSecond / 1000)));  // up to 1 ms
    cut.RunUntil(t);
    cut.RunUntil(t);  // a second call at the same time adds nothing
  }
  EXPECT_EQ(cut.SamplesDone(), SamplesBefore(end));
  EXPECT_TRUE(b.in_order);
  EXPECT_EQ(a.values, b.values);
  EXPECT_EQ(b.values.size(), static_cast<size_t>(2 * SamplesBefore(end)));
}

TEST(Mixer, SumsSourcesAndClips) {
  struct Case { int16_t x, y, expected; };
  for (const Case c : {Case{1000, -300, 700}, Case{30000, 10000, 32767}, Case{-30000, -10000, -32768}}) {
    Level x(c.x), y(c.y);
    Mixer m;
    Collect out;
    m.AddSource(&x);
    m.AddSource(&y);
    m.AddSink(&out);
    m.RunUntil(SampleTime(10));
    ASSERT_EQ(out.values.size(), 20u);
    for (int16_t v : out.values) EXPECT_EQ(v, c.expected) << c.x << " + " << c.y;
  }
}

TEST(Mixer, SilentWithoutSourcesAndRunsOnTheClock) {
  Mixer m;
  Collect out;
  m.AddSink(&out);
  EXPECT_EQ(m.NextEvent(), SampleTime(Mixer::kBlockSamples));
  m.RunUntil(m.NextEvent());
  EXPECT_EQ(out.values, std::vector<int16_t>(2 * Mixer::kBlockSamples, 0));
  EXPECT_EQ(m.NextEvent(), SampleTime(2 * Mixer::kBlockSamples));
  m.RemoveSink(&out);
  m.RunUntil(kPicosPerSecond);
  EXPECT_EQ(out.values.size(), 2u * Mixer::kBlockSamples);
}

}  // namespace
}  // namespace pc::audio
