// One effect part on a fresh machine: the demo over the release directory (the archives the build
// wrote), the state a part starts from built directly, and the displayed frames seen as a person sees
// them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "dawnsight/demo.h"
#include "platform/machine.h"
#include "platform/vga/frame.h"

namespace dawnsight::testing {

using pc::vga::Frame;

class PartTest : public ::testing::Test {
 protected:
  PartTest() : machine_(Config()), demo_(std::make_unique<Demo>(machine_)) {
    demo().CpuType = 4;
    machine_.AddFrameListener([this](const Frame& f) {
      if (on_frame_) on_frame_(f);
    });
  }

  static pc::MachineConfig Config() {
    pc::MachineConfig c;
    c.current_directory = DIST_DIR;
    c.ultrasound = std::nullopt;
    return c;
  }

  pc::Machine& m() { return machine_; }
  Demo& demo() { return *demo_; }
  VgaLayer& vga() { return demo_->gfx.vga; }
  Palette& palette() { return demo_->gfx.palette; }
  uint8_t* WorkA() { return machine_.Ram(kWorkA); }
  uint8_t* WorkB() { return machine_.Ram(kWorkB); }
  uint8_t Video(uint16_t off) { return machine_.Peek(kVideoMem, off); }
  Rgb Dac(uint8_t i) { return palette().ReadDacColor(i); }

  // Every displayed frame from now on goes to f (pixels rendered); nullptr stops it.
  void OnFrame(std::function<void(const Frame&)> f) {
    machine_.SetFramesWanted(static_cast<bool>(f));
    on_frame_ = std::move(f);
  }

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
    machine_.Out16(0x3CE, static_cast<uint16_t>(0x04 | ((x & 3) << 8)));
    return machine_.Peek(kVideoMem, static_cast<uint16_t>(page * kPageBytes + y * 80 + x / 4));
  }

  // Runs f until virtual time reaches at (then stops it); true when f returned first.
  template <typename F>
  bool RunUntil(pc::Picos at, F f) {
    machine_.SetStopTime(at);
    bool finished = true;
    try {
      f();
    } catch (const pc::RunStopped&) {
      finished = false;
    }
    machine_.SetStopTime(std::nullopt);
    return finished;
  }

  // What PicturePlasma leaves: mode 13h, the screen in colour 255, every DAC entry white.
  void WhiteScreen() {
    vga().SetMode13h();
    for (uint16_t o = 0; o < kPictureBytes; ++o) machine_.Poke(kVideoMem, o, 255);
    for (int c = 0; c <= 255; ++c) palette().SetDacColor(static_cast<uint8_t>(c), 63, 63, 63);
  }

 private:
  pc::Machine machine_;
  std::unique_ptr<Demo> demo_;
  std::function<void(const Frame&)> on_frame_;
};

}  // namespace dawnsight::testing
