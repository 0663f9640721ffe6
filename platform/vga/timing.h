// The adapter's display timing, the same in every mode: the 400-line VGA timing with its 25.175 MHz
// dot clock, 800 dots a scan line (31469 lines a second), 449 lines a frame (70.09 frames a second).
//
// Horizontally, dots 0..639 of a line are the display period and dots 640..799 blanking (Input Status
// 1 bit 0 set), on every line including those of the vertical blanking interval. Vertically, lines
// 0..399 are shown and lines kRetraceFirst..kRetraceLast are the vertical retrace (Input Status 1
// bit 3 set).
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace pc::vga {

inline constexpr int kActiveLines = 400;
inline constexpr int kRetraceFirst = 412;  // the line whose start begins the vertical retrace
inline constexpr int kRetraceLast = 413;   // the last line of the vertical retrace
inline constexpr int kDotsPerLine = 800;
inline constexpr int kBlankStartDot = 640;
inline constexpr int kTextWidth = 720;      // 80 cells of 9 dots
inline constexpr int kGraphicsWidth = 640;  // 80 character clocks of 8 dots

static_assert(kRetraceLast < kLinesPerFrame);

// Time of dot d of absolute scan line n (rounded up to the picosecond; dot 0 is LineStart(n)). A dot lasts
// kPicosPerSecond / kDotsPerLine / kScanLinesPerSecond; whole seconds of dots are split off first, so the rest
// stays within 64 bits (the same result as the product in 128 bits, which negative dot counts take).
static_assert(kPicosPerSecond % kDotsPerLine == 0);
constexpr Picos DotTime(int64_t n, int d) {
  const int64_t dots = n * kDotsPerLine + d;
  if (dots < 0) {
    return static_cast<Picos>((static_cast<__int128>(dots) * kPicosPerSecond + kScanLinesPerSecond * kDotsPerLine - 1) /
                              (kScanLinesPerSecond * kDotsPerLine));
  }
  constexpr int64_t kPicosPerDotLine = kPicosPerSecond / kDotsPerLine;  // picoseconds of kScanLinesPerSecond dots
  const int64_t seconds = dots / kScanLinesPerSecond, rest = dots % kScanLinesPerSecond;
  return seconds * kPicosPerDotLine + (rest * kPicosPerDotLine + kScanLinesPerSecond - 1) / kScanLinesPerSecond;
}

// Start of the horizontal blanking of absolute scan line n.
constexpr Picos BlankStart(int64_t n) { return DotTime(n, kBlankStartDot); }

static_assert(DotTime(12345, 0) == LineStart(12345));

// Frame k is complete at the start of the vertical retrace that ends it, absolute line k * kLinesPerFrame +
// kRetraceFirst (frames are counted from power-on, in every mode).
constexpr Picos FrameTime(int64_t k) { return LineStart(k * kLinesPerFrame + kRetraceFirst); }

// The frame on screen at time t: the last one complete at or before t (frame 0 before the first).
constexpr int64_t FrameOnScreenAt(Picos t) {
  const int64_t line = LineAt(t) - kRetraceFirst;
  return line < 0 ? 0 : line / kLinesPerFrame;
}

static_assert(FrameOnScreenAt(FrameTime(2899)) == 2899 && FrameOnScreenAt(FrameTime(2899) - 1) == 2898);

}  // namespace pc::vga
