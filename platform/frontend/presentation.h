// Showing 70.09 Hz frames on a display (or in a video) of another rate: which source frame, or which mix
// of two, belongs to a display refresh at a given moment, and the clocks that tell the moment.
//
// This unit is arithmetic only: no window, no sound device, no files. The window, the recorder's tests and
// the web page's player use it alike.
//
// Time is counted in source frames: `position` p = (t - t0) / P, where t0 is the start of frame 0's time on
// screen and P the source frame period. Source frame k spans [k, k + 1): it is on screen from the moment
// it is complete until the next one is.
//
// The modes:
//   native   each frame is shown at the first display refresh after it is complete (when one comes before
//            the next frame); the refreshes fall where they fall, so which frames are passed over depends
//            on both clocks' jitter. The window does this itself; PickAt treats it as nearest.
//   nearest  the refresh at p shows frame floor(p): on a steady refresh grid the frames passed over follow
//            a regular pattern (at 60 Hz, one in seven: 10.09 of 70.09 a second).
//   blend    the refresh at p shows frames floor(p) and floor(p) + 1 mixed by the phase frac(p): each
//            channel a * (256 - w) / 256 + b * w / 256 with w = round(256 * frac(p)). The mix is in the
//            picture's own (sRGB-coded) values, not linear light: ffmpeg's framerate filter mixes a
//            recording's coded values, so the window and a video look alike, and it costs a few integer
//            operations a pixel.
// On a display within kLockTolerance of the frame rate (a 70 Hz one) every mode shows each frame once.
//
// Left out: scaling, colour conversion, the refresh grid's phase against the real display (the window
// learns that from its presentations), frames of different sizes (a mix of two sizes is the newer frame).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pc::present {

enum class Mode : uint8_t { kNative, kNearest, kBlend };

// "native", "nearest", "blend".
const char* ModeName(Mode mode);
std::optional<Mode> ParseMode(std::string_view name);

// The VGA's frame rate, 31469 / 449 frames a second.
inline constexpr double kFrameRate = 31469.0 / 449.0;

// A display whose refresh rate differs from the frame rate by at most this fraction shows every frame once.
inline constexpr double kLockTolerance = 0.005;
bool LockedToFrames(double refresh_hz, double frame_hz = kFrameRate);

// What one refresh shows.
struct Pick {
  int64_t frame = 0;   // the source frame (the earlier of two in a blend)
  int64_t next = 0;    // the later source frame of a blend; equals frame when one frame is shown
  int weight = 0;      // the weight of next in 1/256 (0..255); 0 when one frame is shown

  bool operator==(const Pick&) const = default;
};

// The pick for a refresh at `position` (see the top; a position before 0 is frame 0).
Pick PickAt(Mode mode, double position);

// The refresh at time t (seconds) of a display of refresh_hz, for source frames starting at t0 with
// frame_hz: the pick at t's position, or the frame t falls in when the display is locked to the frames.
Pick PickForRefresh(Mode mode, double t, double t0, double refresh_hz, double frame_hz = kFrameRate);

// out = a * (256 - weight) / 256 + b * weight / 256, rounded, per 8-bit channel of 0x00RRGGBB pixels (the
// top byte of out is 0). a, b and out have the same size; out may be a or b.
void Mix(std::span<const uint32_t> a, std::span<const uint32_t> b, int weight, std::span<uint32_t> out);

// The display's refresh period learned from the moments presentations return when they wait for the
// display's vertical sync. Until enough steady intervals are seen, the nominal rate (from the display
// mode; 60 Hz when it is unknown) holds.
class RefreshMeter {
 public:
  explicit RefreshMeter(double nominal_hz);

  // A presentation that waited for the display returned at wall time `seconds`. Intervals far from the
  // median of the recent ones (a refresh missed, a pause) are left out.
  void Observe(double seconds);
  // The refresh period in seconds, and its rate.
  double Period() const { return period_; }
  double Hz() const { return 1.0 / period_; }
  // Whether the period comes from measurements.
  bool Measured() const { return measured_; }

 private:
  double nominal_;                  // the nominal period, seconds
  double period_;                   // the period in use
  double last_ = -1;                // the previous presentation's return time; -1 before the first
  std::vector<double> intervals_;   // the last kWindow accepted intervals, oldest first
  bool measured_ = false;           // period_ comes from intervals_
  static constexpr size_t kWindow = 64;
};

// The time of the sound being heard, smoothed into a steady clock. The sound device takes its samples in
// blocks, so what it has played advances in steps; the clock runs at the host's rate and leans toward
// the device's time a little at each observation, so that over minutes it keeps the device's pace, and
// jumps to it when it is off by more than kJump (a stall, a start).
class SoundClock {
 public:
  static constexpr double kGain = 0.05;   // the share of the difference taken at each observation
  static constexpr double kJump = 0.100;  // seconds

  // Starts the clock: at wall time `wall` it reads `now`.
  void Start(double wall, double now);
  // The device has played up to time `heard` at wall time `wall`.
  void Observe(double wall, double heard);
  // The clock at wall time `wall`.
  double Now(double wall) const { return wall + offset_; }
  bool Started() const { return started_; }

 private:
  bool started_ = false;  // Start has been called
  double offset_ = 0;     // clock time minus wall time, seconds
};

}  // namespace pc::present
