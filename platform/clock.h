// Virtual time of the machine.
//
// Time is counted in picoseconds from power-on in a signed 64-bit integer (about 106 days of range).
// Every rate of the machine is derived from here: CPU cycles (whole picoseconds per cycle, from the CPU
// profile), VGA scan lines (exactly 1/31469 s each, 449 to a frame) and the 8253 timer's 1193182 Hz input.
// Conversions that would overflow 64 bits are done in 128 bits.
#pragma once

#include <cstdint>

namespace pc {

using Picos = int64_t;

inline constexpr Picos kPicosPerSecond = 1'000'000'000'000;
inline constexpr Picos kPicosPerMilli = 1'000'000'000;
inline constexpr Picos kPicosPerMicro = 1'000'000;

// VGA display timing, the same in every mode (the 400-line timing: 70.09 frames a second).
inline constexpr int64_t kScanLinesPerSecond = 31469;
inline constexpr int kLinesPerFrame = 449;

// The 8253/8254 timer's input clock.
inline constexpr int64_t kPitHz = 1193182;

// Start time of scan line n counted from time 0 (rounded up to the picosecond, so LineAt(LineStart(n)) = n).
// Whole seconds of lines are split off first, so the rest stays within 64 bits (the same result as the
// product in 128 bits, which negative line numbers take).
constexpr Picos LineStart(int64_t n) {
  if (n < 0) {
    return static_cast<Picos>((static_cast<__int128>(n) * kPicosPerSecond + kScanLinesPerSecond - 1) /
                              kScanLinesPerSecond);
  }
  const int64_t seconds = n / kScanLinesPerSecond, rest = n % kScanLinesPerSecond;
  return seconds * kPicosPerSecond + (rest * kPicosPerSecond + kScanLinesPerSecond - 1) / kScanLinesPerSecond;
}

// Number of the scan line that is running at time t (split at whole seconds like LineStart).
constexpr int64_t LineAt(Picos t) {
  if (t < 0) return static_cast<int64_t>((static_cast<__int128>(t) * kScanLinesPerSecond) / kPicosPerSecond);
  const int64_t seconds = t / kPicosPerSecond, rest = t % kPicosPerSecond;
  return seconds * kScanLinesPerSecond + rest * kScanLinesPerSecond / kPicosPerSecond;
}

// Time of the n-th period of numerator cycles of a clock of hz, counted from origin.
constexpr Picos PeriodStart(Picos origin, int64_t n, int64_t numerator, int64_t hz) {
  return origin + static_cast<Picos>((static_cast<__int128>(n) * numerator * kPicosPerSecond) / hz);
}

constexpr double ToSeconds(Picos t) { return static_cast<double>(t) / static_cast<double>(kPicosPerSecond); }
constexpr Picos FromMillis(int64_t ms) { return ms * kPicosPerMilli; }

}  // namespace pc
