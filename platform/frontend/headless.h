// The outputs of a run that need no display: the frame log, PNG frames, screenshots at given times and
// the trace file. Each opens (or creates) what it writes to in its constructor, so that a path that
// cannot be written is reported as an OptionError before the program starts.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/frontend/options.h"
#include "platform/frontend/output.h"
#include "platform/machine.h"

namespace pc {

// A text file written line by line; failures throw OutputError.
class TextFile {
 public:
  TextFile(const std::string& option, const std::filesystem::path& path);
  ~TextFile();
  void WriteLine(std::string_view line);
  void Close();

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
};

// --frame-log FILE: "<frame> <milliseconds> <mode> <hash>" for each displayed frame; the milliseconds
// of virtual time at the start of the retrace that ended it (truncated), the hash as 16 hex digits.
class FrameLog : public Output {
 public:
  explicit FrameLog(const std::filesystem::path& path) : file_("--frame-log", path) {}
  bool WantsPixels() const override { return true; }
  void OnFrame(const vga::Frame& frame) override;
  void Finish(int) override { file_.Close(); }

 private:
  TextFile file_;
};

// --frames-png DIR: every displayed frame as DIR/frame-NNNNNN.png (the frame number, 6 digits or more).
class PngFrames : public Output {
 public:
  explicit PngFrames(const std::filesystem::path& dir);  // creates the directory
  bool WantsPixels() const override { return true; }
  void OnFrame(const vga::Frame& frame) override;

 private:
  std::filesystem::path dir_;
};

// --screenshot-at SECONDS:FILE, any number of them. The frame on screen at time t is the last frame
// completed at or before t; when t comes before the first frame, the first frame. When the program
// ends before t, the screen keeps showing the last frame, so that one is written.
class Screenshots : public Output {
 public:
  explicit Screenshots(std::vector<Screenshot> shots);  // creates each file
  bool WantsPixels() const override { return true; }
  void OnFrame(const vga::Frame& frame) override;
  void Finish(int) override;

 private:
  std::vector<Screenshot> pending_;  // by time
  vga::Frame last_;                  // the latest frame, while shots are pending
  bool have_last_ = false;
};

// --trace FILE: the machine's program events, one a line.
class TraceFile : public Output {
 public:
  TraceFile(const std::filesystem::path& path, Machine& machine);
  bool WantsPixels() const override { return false; }
  void OnFrame(const vga::Frame&) override {}
  void Finish(int) override { file_.Close(); }

 private:
  TextFile file_;
};

}  // namespace pc
