// The host's monotonic clock in seconds, and sleeping until a moment of it: the window's pacing, its
// sound device and its end prompt keep wall time with these. HostClock is the same pair as an object, so
// that a test can hand the window a clock of its own that it drives.
#pragma once

#include <chrono>
#include <thread>

namespace pc {

inline double WallSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

inline void SleepUntil(double wall) {
  using namespace std::chrono;
  std::this_thread::sleep_until(steady_clock::time_point(duration_cast<steady_clock::duration>(duration<double>(wall))));
}

class HostClock {
 public:
  virtual ~HostClock() = default;
  virtual double Now() { return WallSeconds(); }
  virtual void SleepUntil(double wall) { pc::SleepUntil(wall); }

  // The host's own.
  static HostClock& System() {
    static HostClock clock;
    return clock;
  }
};

}  // namespace pc
