// A moving picture for the window's tests and its pacing benchmark: frames 0, 1, 2... of a white bar 16
// pixels wide, one pixel further right each frame, on a background whose blue is the frame number, at
// the VGA's frame times.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/clock.h"
#include "platform/vga/frame.h"

namespace testsupport {

inline pc::vga::Frame MovingBar(int64_t number) {
  pc::vga::Frame f;
  f.number = number;
  f.time = pc::PeriodStart(0, number, pc::kLinesPerFrame, pc::kScanLinesPerSecond);
  f.width = 640;
  f.height = 400;
  f.mode = pc::vga::DisplayMode::kMode13h;
  f.rgb.assign(static_cast<size_t>(640) * 400, static_cast<uint32_t>(number % 256));
  for (int y = 100; y < 300; ++y) {
    for (int x = 0; x < 16; ++x) f.rgb[static_cast<size_t>(y) * 640 + static_cast<size_t>((number + x) % 640)] = 0xFFFFFF;
  }
  return f;
}

}  // namespace testsupport
