// One effect part on a fresh virtual PC: the demo's state over the release directory's data files, the
// trace collected with the frame number of each event, hooks that look at the machine at an event or at
// a displayed frame (without letting time pass), named frames, and helpers for what a person sees on the
// screen.
//
// A test
//   1. sets the state the part starts from: PartRun's constructor gives the state the start-up leaves for
//      the first part (the linear graphics mode set, CpuType as the start screen finds it; the
//      pseudo-random generator unseeded, RandSeed 0, so every run deals the same numbers); anything more
//      goes through demo() (a palette, a phase of the kernels, what an earlier part left in WorkB);
//   2. names the frames it wants to look at, by number or by time, both counted from the part's start:
//        run.CaptureFrame("flames", 150);   // the 151st frame displayed after the part began
//        run.CaptureAt("bounce", 14.5);     // the frame on screen 14.5 s of virtual time into the part
//      and, for what a frame cannot show, hooks: At(event, f) when the part traces an event, OnFrame(f)
//      at every displayed frame;
//   3. runs the part, to its end or for so many seconds of virtual time:
//        run.Run(&BurningLogo, "BurningLogo");   run.Run(&BurningLogo, "BurningLogo", 20.0);
//   4. checks the named frames (Frame, Pixel320, Hash), the part's length (Frames, Seconds, FrameOf and
//      FramesBetween of its trace events), and ExitCode for a part that ends the program.
// A named frame that was never displayed fails the test when it is looked at; WriteFrame writes a named
// frame as a PNG, to look at while writing a test. Every graphics frame is 640x400, each pixel of the
// 320x200 picture drawn as 2x2 dots: Pixel320 and FramePixel take the 320x200 coordinates.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dawnsight/demo.h"
#include "dawnsight/parts/parts.h"
#include "platform/clock.h"
#include "platform/frontend/png.h"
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

  // The frame displayed as number n after the part began (0: the first completed after its start).
  void CaptureFrame(const std::string& name, int64_t n) {
    Capturing();
    by_number_[n].push_back(name);
  }
  // The frame on screen at seconds of virtual time after the part began: the last one completed by then
  // (the last one the part showed, when it ended before).
  void CaptureAt(const std::string& name, double seconds) {
    Capturing();
    by_time_.emplace_back(name, ToPicos(seconds));
  }

  // Runs a part procedure between the sequencer's events, as the main program does: until it returns,
  // ends the program (ExitCode), or, with seconds, until that much virtual time has passed (Stopped).
  void Run(void (*part)(Demo&), const std::string& name, std::optional<double> seconds = std::nullopt) {
    start_time_ = machine_.Now();
    start_frame_ = machine_.FrameNumber();
    if (seconds) machine_.SetStopTime(start_time_ + ToPicos(*seconds));
    machine_.Trace("begin " + name);
    try {
      part(*demo_);
      machine_.Trace("end " + name);
    } catch (const pc::ProcessExit& e) {
      exit_code_ = e.code;
    } catch (const pc::RunStopped&) {
      stopped_ = true;
    }
    machine_.SetStopTime(std::nullopt);
    end_time_ = machine_.Now();
    for (const auto& [frame_name, at] : by_time_) {
      if (!frames_.count(frame_name) && last_) frames_[frame_name] = *last_;
    }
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
  // The 64000 bytes of the linear screen, row-major (no time passes).
  std::vector<uint8_t> ScreenBytes() {
    std::vector<uint8_t> s(kPictureBytes);
    for (uint16_t off = 0; off < kPictureBytes; ++off) s[off] = ScreenAt(off);
    return s;
  }
  uint8_t ScreenAt(uint16_t off) {
    return machine_.vga().blocks().memory.Plane(off & 3, static_cast<uint16_t>(off & 0xFFFC));
  }
  // DAC entry i as its registers hold it, looked at from outside: no time passes.
  Rgb6 DacEntry(uint8_t i) {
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

  // --- Named frames and the part's length ---------------------------------------------------------
  const pc::vga::Frame& Frame(const std::string& name) const {
    const auto it = frames_.find(name);
    if (it == frames_.end()) {
      ADD_FAILURE() << "frame \"" << name << "\" was not displayed (the part showed " << Frames() << " frames)";
      static const pc::vga::Frame kNone{};
      return kNone;
    }
    return it->second;
  }
  // Pixel (x, y) of the 320 x 200 picture of a named frame.
  uint32_t Pixel320(const std::string& name, int x, int y) const {
    const pc::vga::Frame& f = Frame(name);
    if (x < 0 || y < 0 || 2 * x >= f.width || 2 * y >= f.height || f.rgb.empty()) {
      ADD_FAILURE() << "pixel " << x << "," << y << " lies outside frame \"" << name << "\"";
      return 0;
    }
    return FramePixel(f, x, y);
  }
  uint64_t Hash(const std::string& name) const { return Frame(name).Hash(); }
  void WriteFrame(const std::string& name, const std::filesystem::path& png) const { pc::WritePng(png, Frame(name)); }

  // Frames displayed since the part began, and the virtual time it ran.
  int64_t Frames() const { return frame_count_; }
  double Seconds() const { return pc::ToSeconds(end_time_ - start_time_); }
  // The part ended the program with this exit code; the run was cut off by Run's seconds.
  std::optional<int> ExitCode() const { return exit_code_; }
  bool Stopped() const { return stopped_; }

 private:
  static pc::Picos ToPicos(double seconds) {
    return static_cast<pc::Picos>(seconds * static_cast<double>(pc::kPicosPerSecond));
  }

  void Capturing() {
    if (capturing_) return;
    capturing_ = true;
    OnFrame([this](const pc::vga::Frame& f) { Capture(f); });
  }

  void Capture(const pc::vga::Frame& f) {
    if (!start_frame_ || f.number < *start_frame_) return;  // before the part
    const int64_t n = f.number - *start_frame_;
    frame_count_ = n + 1;
    if (const auto it = by_number_.find(n); it != by_number_.end()) {
      for (const std::string& name : it->second) frames_[name] = f;
    }
    // A frame completed after the time asked for: the one before it was on screen then.
    for (const auto& [name, at] : by_time_) {
      if (!frames_.count(name) && f.time - start_time_ > at && last_) frames_[name] = *last_;
    }
    last_ = f;
  }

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

  bool capturing_ = false;
  std::map<int64_t, std::vector<std::string>> by_number_;
  std::vector<std::pair<std::string, pc::Picos>> by_time_;
  std::map<std::string, pc::vga::Frame> frames_;
  std::optional<pc::vga::Frame> last_;
  std::optional<int64_t> start_frame_;
  pc::Picos start_time_ = 0, end_time_ = 0;
  int64_t frame_count_ = 0;
  std::optional<int> exit_code_;
  bool stopped_ = false;
};

}  // namespace dawnsight::testing
