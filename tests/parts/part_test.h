// A GoogleTest fixture over a part's run (part_run.h): one effect part on a fresh machine over
// the release directory, the state a part starts from built directly, frames looked at as a person sees
// them, and a run cut off at a moment of virtual time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "dawnsight/demo.h"
#include "part_run.h"
#include "platform/machine.h"
#include "platform/vga/frame.h"
#include "platform/vga/ports.h"

namespace dawnsight::testing {

using pc::vga::Frame;

class PartTest : public ::testing::Test {
 protected:
  PartTest() {
    run_.OnFrame([this](const Frame& f) {
      if (on_frame_) on_frame_(f);
    });
  }

  static pc::MachineConfig Config() { return PartConfig(pc::CpuClass::k80486); }

  PartRun& run() { return run_; }
  pc::Machine& m() { return run_.machine(); }
  Demo& demo() { return run_.demo(); }
  VgaLayer& vga() { return demo().gfx.vga; }
  Palette& palette() { return demo().gfx.palette; }
  uint8_t* WorkA() { return m().Ram(kWorkA); }
  uint8_t* WorkB() { return m().Ram(kWorkB); }
  uint8_t Video(uint16_t off) { return m().Peek(kVideoMem, off); }
  // DAC entry i read as the program reads it, through the DAC's ports: the reads take their time.
  Rgb ReadDac(uint8_t i) { return palette().ReadDacColor(i); }

  // Every displayed frame from now on goes to f; nullptr stops it.
  void OnFrame(std::function<void(const Frame&)> f) { on_frame_ = std::move(f); }

  // The display colour of a DAC entry.
  static uint32_t Display(Rgb c) {
    auto e = [](uint8_t v) { return static_cast<uint32_t>(((v & 63) << 2) | ((v & 63) >> 4)); };
    return e(c.r) << 16 | e(c.g) << 8 | e(c.b);
  }
  // Pixel (x, y) of a 320x200 picture in a 640x400 frame.
  static uint32_t Pixel(const Frame& f, int x, int y) { return f.rgb[static_cast<size_t>(2 * y * 640 + 2 * x)]; }
  // Scan line y, column 0 of a frame.
  static uint32_t Line(const Frame& f, int y) { return f.rgb[static_cast<size_t>(y * 640)]; }

  // The unchained byte of page p at pixel (x, y), read through Read Map Select.
  uint8_t PlanePixel(uint16_t page, uint16_t x, uint16_t y) {
    m().Out16(pc::vga::kGcIndex, static_cast<uint16_t>(pc::vga::kGcReadMapSelect | ((x & 3) << 8)));
    return m().Peek(kVideoMem, static_cast<uint16_t>(page * kPageBytes + y * 80 + x / 4));
  }

  // Runs f until virtual time reaches at (then stops it); true when f returned first.
  template <typename F>
  bool RunUntil(pc::Picos at, F f) {
    m().SetStopTime(at);
    bool finished = true;
    try {
      f();
    } catch (const pc::RunStopped&) {
      finished = false;
    }
    m().SetStopTime(std::nullopt);
    return finished;
  }

  // What PicturePlasma leaves: mode 13h, the screen in colour 255, every DAC entry white.
  void WhiteScreen() {
    vga().SetMode13h();
    for (uint16_t o = 0; o < kPictureBytes; ++o) m().Poke(kVideoMem, o, 255);
    for (int c = 0; c <= 255; ++c) palette().SetDacColor(static_cast<uint8_t>(c), 63, 63, 63);
  }

 private:
  PartRun run_;
  std::function<void(const Frame&)> on_frame_;
};

}  // namespace dawnsight::testing
