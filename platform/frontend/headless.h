// The outputs of a run that need no display: the frame log, PNG frames, screenshots at given times and
// the trace file. Every file is written under a temporary name and takes its own name when complete
// (see output_file.h): an output that cannot go on leaves no file behind, and an existing file is not
// touched until the new one is whole. A path that cannot be written is found in the constructor and
// reported as an OptionError before the program starts.
#pragma once

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/frontend/options.h"
#include "platform/frontend/output.h"
#include "platform/frontend/output_file.h"
#include "platform/frontend/png.h"
#include "platform/machine.h"

namespace pc {

// A text file written line by line; failures throw OutputError (once: the file is then gone).
class TextFile {
 public:
  TextFile(const std::string& option, const std::filesystem::path& path);
  void WriteLine(std::string_view line);
  void Close();

 private:
  static OutputFile Open(const std::string& option, const std::filesystem::path& path);
  OutputFile file_;
};

// --frame-log FILE: "<frame> <milliseconds> <mode> <hash>" for each displayed frame; the milliseconds
// of virtual time at the start of the retrace that ended it (truncated), the hash as 16 hex digits.
class FrameLog : public Output {
 public:
  explicit FrameLog(const std::filesystem::path& path) : file_("--frame-log", path) {}
  bool WantsPixels() const override { return false; }
  bool WantsHash() const override { return true; }
  void OnFrame(const vga::Frame& frame) override;
  void Finish(int) override { file_.Close(); }

 private:
  TextFile file_;
  uint64_t last_hash_ = 0;       // the hash of the last frame written
  bool have_last_hash_ = false;
};

// --frames-png DIR: every displayed frame as DIR/frame-NNNNNN.png (the frame number, 6 digits or more).
// Frames are encoded on worker threads while the machine goes on, and each file takes its name when it
// is complete, in the order of the frames; the machine waits when the workers fall behind. A frame equal
// to the one before it (a still screen) is not encoded again: its file gets the same bytes.
class PngFrames : public Output {
 public:
  explicit PngFrames(const std::filesystem::path& dir);  // creates the directory
  ~PngFrames() override;
  bool WantsPixels() const override { return true; }
  void OnFrame(const vga::Frame& frame) override;
  void Finish(int) override;

 private:
  struct Job {
    int64_t sequence = 0;
    int64_t number = 0;          // the frame's number, for its file name
    bool repeat = false;         // the same picture as the frame before: no encoding
    PngPicture picture;          // the frame made ready for its file (not kept for a repeat)
    std::vector<uint8_t> png;
  };
  void Encoder();
  void Writer();
  void Stop();
  void RethrowFailure();

  std::filesystem::path dir_;
  const Job* previous_ = nullptr;                          // the last job with a picture, to find repeats
  int64_t last_number_ = -2;                               // the number of the frame before
  std::vector<uint8_t> last_png_;                         // the writer's last file, for repeats
  std::mutex mutex_;
  std::condition_variable work_;      // for the encoders: a frame to encode, or the end
  std::condition_variable encoded_;   // for the writer: the next file's bytes, or the end
  std::condition_variable space_;     // for the machine: room for another frame, or a failure
  std::vector<std::unique_ptr<Job>> to_encode_;            // waiting for a worker, oldest first
  std::map<int64_t, std::unique_ptr<Job>> to_write_;      // encoded, by sequence
  std::vector<std::unique_ptr<Job>> spare_;               // finished jobs whose buffers are reused
  int64_t next_sequence_ = 0;                             // given to the next frame
  int64_t written_ = 0;                                   // frames whose files are complete
  bool stopping_ = false;
  std::exception_ptr failure_;                            // the first failure of a worker or the writer
  bool reported_ = false;
  std::vector<std::thread> encoders_;
  std::thread writer_;
};

// --screenshot-at SECONDS:FILE, any number of them. The frame on screen at time t is the last frame
// completed at or before t; when t comes before the first frame, the first frame. When the program
// ends before t, the screen keeps showing the last frame, so that one is written.
class Screenshots : public Output {
 public:
  explicit Screenshots(std::vector<Screenshot> shots);  // checks that each file can be written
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
  // Events before frame first_frame is scanned out are left out (a run whose outputs begin later).
  TraceFile(const std::filesystem::path& path, Machine& machine, int64_t first_frame = 0);
  ~TraceFile() override;
  // From now on every event is written, whatever the time (the run's last line, "exit <code>").
  void ProgramEnded() override { first_frame_ = 0; }
  bool WantsPixels() const override { return false; }
  void OnFrame(const vga::Frame&) override {}
  void Finish(int) override;

 private:
  Machine& machine_;
  TextFile file_;
  int64_t first_frame_;
};

}  // namespace pc
