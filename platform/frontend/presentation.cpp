/*
 * Turns a moment in time into the source frame, or pair of frames, to show, and mixes such a pair.
 * PickForRefresh converts the time to a position and leaves the choice to PickAt, whose weight is
 * the one Mix takes. RefreshMeter and SoundClock each keep their own state, fed through Observe;
 * neither locks.
 */
#include "platform/frontend/presentation.h"

#include <algorithm>
#include <cmath>

namespace pc::present {

const char* ModeName(Mode mode) {
  switch (mode) {
    case Mode::kNative: return "native";
    case Mode::kNearest: return "nearest";
    case Mode::kBlend: return "blend";
  }
  return "?";
}

std::optional<Mode> ParseMode(std::string_view name) {
  for (const Mode m : {Mode::kNative, Mode::kNearest, Mode::kBlend}) {
    if (name == ModeName(m)) return m;
  }
  return std::nullopt;
}

// A rate of zero or less is never locked. At 70.09 Hz the tolerance is about 0.35 Hz, so a 70 Hz
// display locks.
bool LockedToFrames(double refresh_hz, double frame_hz) {
  return refresh_hz > 0 && frame_hz > 0 && std::abs(refresh_hz - frame_hz) <= kLockTolerance * frame_hz;
}

Pick PickAt(Mode mode, double position) {
  // Written as a negation so that a NaN position also gives frame 0.
  if (!(position > 0)) return {};
  const double whole = std::floor(position);
  const auto frame = static_cast<int64_t>(whole);
  if (mode != Mode::kBlend) return {frame, frame, 0};
  const auto weight = static_cast<int>(std::lround((position - whole) * 256));
  if (weight == 0) return {frame, frame, 0};
  // Rounding can reach 256, which is the next frame alone: 2.999 gives {3, 3, 0}, while 2.25 gives
  // {2, 3, 64}.
  if (weight >= 256) return {frame + 1, frame + 1, 0};
  return {frame, frame + 1, weight};
}

Pick PickForRefresh(Mode mode, double t, double t0, double refresh_hz, double frame_hz) {
  const double position = (t - t0) * frame_hz;
  if (LockedToFrames(refresh_hz, frame_hz)) return PickAt(Mode::kNearest, position);
  return PickAt(mode, position);
}

void Mix(std::span<const uint32_t> a, std::span<const uint32_t> b, int weight, std::span<uint32_t> out) {
  const size_t n = std::min({a.size(), b.size(), out.size()});
  const auto wb = static_cast<uint32_t>(std::clamp(weight, 0, 256));
  const uint32_t wa = 256 - wb;
  // Red and blue in one word, green in another: each product fits in 16 bits beside its neighbour.
  for (size_t i = 0; i < n; ++i) {
    const uint32_t x = a[i], y = b[i];
    // The weights sum to 256, so a channel reaches at most 255 * 256 + 128 = 65408 and blue never
    // carries into red. The added 128 rounds: 100 and 200 at weight 64 give 32128 >> 8 = 125.
    const uint32_t rb = ((x & 0xFF00FFu) * wa + (y & 0xFF00FFu) * wb + 0x800080u) >> 8 & 0xFF00FFu;
    const uint32_t g = ((x & 0x00FF00u) * wa + (y & 0x00FF00u) * wb + 0x008000u) >> 8 & 0x00FF00u;
    out[i] = rb | g;
  }
}

RefreshMeter::RefreshMeter(double nominal_hz)
    : nominal_(1.0 / (nominal_hz > 0 ? nominal_hz : 60.0)), period_(nominal_) {}

void RefreshMeter::Observe(double seconds) {
  const double previous = last_;
  // Moved on even when the interval is rejected, so a pause spoils only one interval.
  last_ = seconds;
  if (previous < 0) return;
  const double interval = seconds - previous;
  // A refresh of 24..360 Hz.
  if (interval < 1.0 / 360 || interval > 1.0 / 24) return;
  intervals_.push_back(interval);
  if (intervals_.size() > kWindow) intervals_.erase(intervals_.begin());
  if (intervals_.size() < kWindow / 4) return;
  // The median stands for the period; the mean of the intervals near it (a missed refresh is twice as
  // long) takes out the jitter of the moments the presentations return.
  std::vector<double> sorted = intervals_;
  // nth_element reorders its input; the copy keeps intervals_ oldest first for the erase above.
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  const double median = sorted[sorted.size() / 2];
  double sum = 0;
  int count = 0;
  for (const double i : intervals_) {
    if (std::abs(i - median) <= 0.1 * median) {
      sum += i;
      ++count;
    }
  }
  // The median passes its own test, so count is at least 1.
  period_ = sum / count;
  measured_ = true;
}

void SoundClock::Start(double wall, double now) {
  started_ = true;
  offset_ = now - wall;
}

void SoundClock::Observe(double wall, double heard) {
  if (!started_) {
    Start(wall, heard);
    return;
  }
  const double error = heard - Now(wall);
  if (std::abs(error) > kJump) {
    offset_ += error;
  } else {
    // Being 20 ms behind moves the clock 1 ms.
    offset_ += kGain * error;
  }
}

}  // namespace pc::present
