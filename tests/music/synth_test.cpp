// The synthesised samples: 8-bit data a player can loop without a seam, one-shots that end in silence,
// levels near full range, and pitched instruments in tune.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "tools/modgen/synth.h"

namespace modgen {
namespace {

int LargestStep(const std::vector<int8_t>& d, size_t from, size_t to) {
  int step = 0;
  for (size_t i = from + 1; i < to; ++i) step = std::max(step, std::abs(d[i] - d[i - 1]));
  return step;
}

TEST(Synth, EveryKindIsAPlayableSample) {
  ASSERT_GE(Kinds().size(), 10u);
  for (const KindInfo& kind : Kinds()) {
    SCOPED_TRACE(kind.kind);
    const SampleData s = Synthesise(kind.kind, Playback{});
    const auto& d = s.data;
    ASSERT_GE(d.size(), 64u);
    EXPECT_EQ(d.size() % 2, 0u);
    EXPECT_LE(d.size(), 2u * 65535u);
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[1], 0);
    int peak = 0;
    for (int8_t v : d) peak = std::max(peak, std::abs(int{v}));
    EXPECT_GE(peak, 110) << "near full range";
    EXPECT_LE(peak, 127);
    if (s.loop_length > 0) {
      EXPECT_EQ(s.loop_start % 2, 0u);
      EXPECT_EQ(s.loop_length % 2, 0u);
      ASSERT_EQ(s.loop_start + s.loop_length, d.size()) << "the loop runs to the end";
      double mean = 0;
      for (size_t i = s.loop_start; i < d.size(); ++i) mean += d[i];
      EXPECT_LT(std::abs(mean / s.loop_length), 1.0) << "no offset in the loop";
      // The step from the loop's end back to its start is no larger than the steps inside it.
      const int seam = std::abs(d[s.loop_start] - d.back());
      EXPECT_LE(seam, LargestStep(d, s.loop_start, d.size()) + 1);
    } else {
      for (size_t i = d.size() - 4; i < d.size(); ++i) EXPECT_LE(std::abs(int{d[i]}), 1) << "ends in silence";
    }
  }
  EXPECT_THROW(Synthesise("violin", Playback{}), std::invalid_argument);
}

// The lag near `around` at which the loop best matches itself shifted.
double BestLag(const SampleData& s, double around) {
  const auto& d = s.data;
  double best = 0, best_lag = 0;
  for (int lag = static_cast<int>(around) - 4; lag <= static_cast<int>(around) + 4; ++lag) {
    double sum = 0;
    for (size_t i = s.loop_start; i < d.size(); ++i) {
      const size_t j = s.loop_start + (i - s.loop_start + static_cast<size_t>(lag)) % s.loop_length;
      sum += d[i] * d[j];
    }
    if (sum > best) {
      best = sum;
      best_lag = lag;
    }
  }
  return best_lag;
}

TEST(Synth, PitchedKindsSoundTheirCAtC2) {
  struct Case {
    const char* kind;
    int octave;  // C-2 sounds C of this octave
  };
  for (const Case c : {Case{"bass", 2}, Case{"square", 4}, Case{"lead", 4}}) {
    SCOPED_TRACE(c.kind);
    const SampleData s = Synthesise(c.kind, Playback{});
    const double period = kRateC2 / (261.6255653 * std::pow(2.0, c.octave - 4));
    // Eight periods on: a lag one sample off is 1/8 of a period wrong, about 7 cents on the bass.
    EXPECT_NEAR(BestLag(s, 8 * period), 8 * period, 1.0);
    // ... and not an octave off: half that lag is a poor match.
    EXPECT_NE(BestLag(s, 4 * period), 0);
  }
}

// The share of a loop's power above `limit` cycles per sample, in dB (the loop holds whole cycles of every
// partial, so its DFT has them on exact bins).
double LoopShareAboveDb(const SampleData& s, double limit) {
  const auto n = static_cast<size_t>(s.loop_length);
  const int8_t* x = s.data.data() + s.loop_start;
  double all = 0, above = 0;
  for (size_t i = 0; i < n; ++i) all += static_cast<double>(x[i]) * x[i];
  for (size_t k = static_cast<size_t>(std::ceil(limit * n)); k <= n / 2; ++k) {
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i) {
      const double a = 2 * 3.14159265358979323846 * static_cast<double>(k * i % n) / n;
      re += x[i] * std::cos(a);
      im -= x[i] * std::sin(a);
    }
    above += (k == n / 2 ? 1 : 2) * (re * re + im * im) / n;
  }
  return 10 * std::log10(above / all + 1e-30);
}

// Made for the top of the range (B-3, 31.4 kHz) a sample holds nothing above its band limit but the 8-bit
// rounding; made for C-2 only, the same instrument keeps partials there.
TEST(Synth, SamplesAreBandLimitedForTheHighestRateTheyArePlayedAt) {
  const double top = PeriodRate(113);
  ASSERT_NEAR(BandLimit(top), 8000 / top, 1e-12);
  for (const char* kind : {"lead", "square"}) {
    SCOPED_TRACE(kind);
    const SampleData high = Synthesise(kind, Playback{kRateC2, top});
    const SampleData low = Synthesise(kind, Playback{kRateC2, kRateC2});
    const double high_db = LoopShareAboveDb(high, BandLimit(top)), low_db = LoopShareAboveDb(low, BandLimit(top));
    EXPECT_LT(high_db, -40);
    EXPECT_GT(low_db, high_db + 15);
  }
}

}  // namespace
}  // namespace modgen
