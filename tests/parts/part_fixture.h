// Running one effect part on a fresh machine, for the parts' tests.
//
// A PartRun is a machine switched on over the release directory (dist/, where the build puts the show's
// pictures and music), with a Demo on it. The test
//   1. sets the state the part starts from: by default the state the main program hands the first part
//      (graphics mode 0 set, the pseudo-random generator seeded from the time of day); then anything more
//      through demo() (a palette, a skip flag, a phase of the kernels, what an earlier part left in WorkB);
//   2. names the frames it wants to look at, by number or by time, both counted from the part's start:
//        run.CaptureFrame("flames", 150);      // the 151st frame displayed after the part began
//        run.CaptureAt("bounce", 14.5);        // the frame on screen 14.5 s of virtual time into the part
//   3. runs the part, to its end or for a given virtual time:
//        run.Run(BurningLogo);            run.Run(BurningLogo, 20.0);
//   4. checks the named frames with the pixel helpers (Pixel, Pixel320, CountColour, Hash), and the part's
//      length in frames and in time, its trace lines and its exit (a part that ends the program).
// A frame that was asked for and never displayed fails the test when it is looked at. WriteFrame writes
// a named frame as a PNG, to look at with an image viewer while writing a test.
//
// Frame coordinates: every graphics frame is 640x400, each 320x200 pixel of mode 13h and of the unchained
// 320x200 modes drawn as 2x2 dots; Pixel320 takes the 320x200 coordinates, Pixel the frame's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dawnsight/demo.h"
#include "platform/clock.h"
#include "platform/frontend/png.h"
#include "platform/machine.h"
#include "platform/vga/frame.h"

namespace dawnsight::testing {

class PartRun {
 public:
  // The machine's configuration; its current directory is the release directory unless the test sets one.
  explicit PartRun(pc::MachineConfig config = DefaultConfig()) : machine_(config) {
    machine_.SetTraceSink([this](std::string_view line) { trace_.emplace_back(line); });
    demo_ = std::make_unique<Demo>(machine_);
    machine_.SetFramesWanted(true);
    machine_.AddFrameListener([this](const pc::vga::Frame& f) { OnFrame(f); });
    demo_->gfx.vga.SetGraphMode(0);
    demo_->random.Randomize(machine_);
  }

  static pc::MachineConfig DefaultConfig() {
    pc::MachineConfig c;
    c.current_directory = DIST_DIR;
    return c;
  }

  Demo& demo() { return *demo_; }
  pc::Machine& machine() { return machine_; }

  // The frame displayed as number n after the part began (0: the first completed after its start).
  void CaptureFrame(const std::string& name, int64_t n) { by_number_[n].push_back(name); }
  // The frame on screen at seconds of virtual time after the part began: the last one completed then.
  void CaptureAt(const std::string& name, double seconds) {
    by_time_.push_back({name, Picos(seconds)});
  }

  // Runs the part from the state set so far until it returns, ends the program, or (with seconds) until
  // that much virtual time has passed since its start.
  void Run(const std::function<void(Demo&)>& part, std::optional<double> seconds = std::nullopt) {
    start_time_ = machine_.Now();
    start_frame_ = machine_.FrameNumber();
    if (seconds) machine_.SetStopTime(start_time_ + Picos(*seconds));
    try {
      part(*demo_);
    } catch (const pc::ProcessExit& e) {
      exit_code_ = e.code;
    } catch (const pc::RunStopped&) {
      stopped_ = true;
    }
    machine_.SetStopTime(std::nullopt);
    end_time_ = machine_.Now();
    // The frame on screen at a time after the last displayed frame is that last frame.
    for (const auto& [name, at] : by_time_) {
      if (!frames_.count(name) && last_) frames_[name] = *last_;
    }
  }

  // --- What the run showed ------------------------------------------------------------------------
  const pc::vga::Frame& Frame(const std::string& name) const {
    const auto it = frames_.find(name);
    if (it == frames_.end()) {
      ADD_FAILURE() << "frame \"" << name << "\" was not displayed (the part showed " << Frames() << " frames)";
      static const pc::vga::Frame kNone{};
      return kNone;
    }
    return it->second;
  }
  uint32_t Pixel(const std::string& name, int x, int y) const {
    const pc::vga::Frame& f = Frame(name);
    if (x < 0 || y < 0 || x >= f.width || y >= f.height || f.rgb.empty()) {
      ADD_FAILURE() << "dot " << x << "," << y << " lies outside frame \"" << name << "\"";
      return 0;
    }
    return f.rgb[static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x)];
  }
  uint32_t Pixel320(const std::string& name, int x, int y) const { return Pixel(name, 2 * x, 2 * y); }
  // Dots of the frame's rectangle [x0, x1) x [y0, y1) (frame coordinates) that have the RGB colour.
  int CountColour(const std::string& name, uint32_t rgb, int x0 = 0, int y0 = 0, int x1 = 640, int y1 = 400) const {
    const pc::vga::Frame& f = Frame(name);
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, f.height); ++y) {
      for (int x = std::max(x0, 0); x < std::min(x1, f.width); ++x) {
        n += f.rgb[static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x)] == rgb;
      }
    }
    return n;
  }
  uint64_t Hash(const std::string& name) const { return Frame(name).Hash(); }
  pc::vga::DisplayMode Mode(const std::string& name) const { return Frame(name).mode; }
  void WriteFrame(const std::string& name, const std::filesystem::path& png) const { pc::WritePng(png, Frame(name)); }

  // Frames displayed since the part began, and the virtual time it ran.
  int64_t Frames() const { return frame_count_; }
  pc::Picos Duration() const { return end_time_ - start_time_; }
  double Seconds() const { return pc::ToSeconds(Duration()); }
  // The part ended the program (with this exit code), or the run was cut off by Run's seconds.
  std::optional<int> ExitCode() const { return exit_code_; }
  bool Stopped() const { return stopped_; }
  // Trace lines ("<frame> <milliseconds> <event>") of the whole run, and whether one contains text.
  const std::vector<std::string>& Trace() const { return trace_; }
  bool Traced(std::string_view text) const {
    for (const std::string& l : trace_) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  static pc::Picos Picos(double seconds) { return static_cast<pc::Picos>(seconds * static_cast<double>(pc::kPicosPerSecond)); }

  void OnFrame(const pc::vga::Frame& f) {
    if (!start_frame_) return;  // before the part
    const int64_t n = f.number - *start_frame_;
    if (n < 0) return;
    frame_count_ = n + 1;
    if (const auto it = by_number_.find(n); it != by_number_.end()) {
      for (const std::string& name : it->second) frames_[name] = f;
    }
    // A frame completed after the time asked for: the one before it was on screen then.
    for (const auto& [name, at] : by_time_) {
      if (frames_.count(name)) continue;
      if (f.time - start_time_ > at) {
        if (last_) frames_[name] = *last_;
      }
    }
    last_ = f;
  }

  pc::Machine machine_;
  std::unique_ptr<Demo> demo_;
  std::vector<std::string> trace_;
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
