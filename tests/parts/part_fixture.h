// One effect part on a fresh virtual PC: the demo's state over the release directory's data files, the
// trace collected with the frame number of each event, hooks that look at the machine at an event or at
// a displayed frame (without letting time pass), and helpers for what a person sees on the screen.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dawnsight/demo.h"
#include "dawnsight/parts/parts.h"
#include "platform/machine.h"
#include "platform/vga/frame.h"
#include "platform/vga/vga.h"

namespace dawnsight::testing {

struct Rgb6 {
  uint8_t r, g, b;
  friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

inline pc::MachineConfig PartConfig(pc::CpuClass cpu) {
  pc::MachineConfig c;
  c.cpu = cpu;
  c.current_directory = DIST_DIR;  // the parts load their pictures from the release directory
  return c;
}

class PartRun {
 public:
  // A machine in the state the start-up leaves for the first part: the linear graphics mode set, and
  // the processor class the start screen would have found (4 on an 80486 or later).
  explicit PartRun(pc::CpuClass cpu = pc::CpuClass::k80486, int16_t cpu_type = 4)
      : machine_(PartConfig(cpu)), demo_(std::make_unique<Demo>(machine_)) {
    demo_->CpuType = cpu_type;
    machine_.SetTraceSink([this](std::string_view line) { OnTrace(line); });
    demo_->gfx.vga.SetGraphMode(0);
  }

  pc::Machine& machine() { return machine_; }
  Demo& demo() { return *demo_; }

  // Runs a part procedure between the sequencer's events, as the main program does.
  void Run(void (*part)(Demo&), const std::string& name) {
    machine_.Trace("begin " + name);
    part(*demo_);
    machine_.Trace("end " + name);
  }
  // Lets the display finish the frame on screen, so that the last frame the part leaves is delivered.
  void ShowLastFrame() { demo_->gfx.vga.WaitVRetrace(); }

  // f runs when the event is traced (the event text after the frame and time).
  void At(const std::string& event, std::function<void()> f) { at_[event] = std::move(f); }
  // f runs for every displayed frame; the pixels are rendered from then on.
  void OnFrame(std::function<void(const pc::vga::Frame&)> f) {
    if (!frames_wanted_) {
      machine_.AddFrameListener([this](const pc::vga::Frame& fr) {
        for (auto& g : frame_hooks_) g(fr);
      });
      machine_.SetFramesWanted(true);
      frames_wanted_ = true;
    }
    frame_hooks_.push_back(std::move(f));
  }

  // The frame number at which the event was traced (the first time); -1 if it never was.
  int64_t FrameOf(const std::string& event) const {
    for (const auto& [frame, text] : events_) {
      if (text == event) return frame;
    }
    return -1;
  }
  int64_t FramesBetween(const std::string& a, const std::string& b) const { return FrameOf(b) - FrameOf(a); }

  // A byte of the linear screen, seen in the planes (no time passes).
  uint8_t Screen(uint16_t x, uint16_t y) { return ScreenAt(static_cast<uint16_t>(y * 320 + x)); }
  uint8_t ScreenAt(uint16_t off) {
    return machine_.vga().blocks().memory.Plane(off & 3, static_cast<uint16_t>(off & 0xFFFC));
  }
  Rgb6 Dac(uint8_t i) {
    const auto& e = machine_.vga().blocks().dac.regs.entry[i];
    return {e[0], e[1], e[2]};
  }
  // The display colour of a DAC entry, as a frame shows it.
  uint32_t DisplayColour(uint8_t i) { return machine_.vga().blocks().dac.rgb[i]; }

  uint8_t* WorkA() { return machine_.Ram(kWorkA); }
  uint8_t* WorkB() { return machine_.Ram(kWorkB); }

  // Pixel (x, y) of the 320 x 200 picture in a frame of a graphics mode (each pixel is 2 x 2 dots).
  static uint32_t FramePixel(const pc::vga::Frame& f, int x, int y) {
    return f.rgb[static_cast<size_t>(2 * y) * static_cast<size_t>(f.width) + static_cast<size_t>(2 * x)];
  }
  static constexpr uint32_t kBlack = 0x000000, kWhite = 0xFFFFFF;

 private:
  void OnTrace(std::string_view line) {
    // "<frame> <milliseconds> <event>"
    const size_t a = line.find(' ');
    const size_t b = line.find(' ', a + 1);
    const int64_t frame = std::stoll(std::string(line.substr(0, a)));
    const std::string text(line.substr(b + 1));
    events_.emplace_back(frame, text);
    auto it = at_.find(text);
    if (it != at_.end()) it->second();
  }

  pc::Machine machine_;
  std::unique_ptr<Demo> demo_;
  std::vector<std::pair<int64_t, std::string>> events_;
  std::map<std::string, std::function<void()>> at_;
  std::vector<std::function<void(const pc::vga::Frame&)>> frame_hooks_;
  bool frames_wanted_ = false;
};

}  // namespace dawnsight::testing
