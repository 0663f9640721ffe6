// An output of a run: something that receives the displayed frames (a file writer, the window, the
// video recorder).
//
// The runner calls, for each displayed frame in order: OnFrame(frame), then Poll() on every output (the
// window pumps its events there and may end the run by throwing RunStopped). When the program has ended,
// however it ended, ProgramEnded() is called on every output, and once the run is over Finish(exit_code),
// once, each in the order of the run's list of outputs (outputs.h); an output closes its files there. An
// output that finds it cannot go on (a full disk) throws OutputError.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/vga/frame.h"

namespace pc {

class Output {
 public:
  virtual ~Output() = default;

  // Whether this output needs the pixels of frames. Without an output that does, frames arrive with an
  // empty rgb vector (number, time and mode are always filled in).
  virtual bool WantsPixels() const = 0;
  // Whether this output takes each frame's hash (Frame::Hash): the adapter then works it out as it scans
  // the frame out. The renderer skips its work when no output wants pixels or hashes; when hashes are
  // all that is wanted, each frame comes with its hash and no pixels.
  virtual bool WantsHash() const { return false; }

  // A displayed frame, at the start of the vertical retrace that ends it. The frame is valid only during
  // the call: keep a copy of what is needed later.
  virtual void OnFrame(const vga::Frame& frame) = 0;

  // Called once a frame, after OnFrame of every output. May throw RunStopped.
  virtual void Poll() {}

  // Whether the run may seek while this output is made (a window's seek replays the run from power-on on
  // a new machine, unseen): an output that follows the run's frames or files may not, one that keeps
  // what a seek keeps (the key history) may.
  virtual bool FollowsSeeks() const { return false; }

  // The program has ended (however it ended), before the run's last events ("exit <code>") and its
  // last frames.
  virtual void ProgramEnded() {}

  // The run is over: the program's exit code (0 when the run was stopped from outside).
  virtual void Finish(int exit_code) { (void)exit_code; }
};

// An output failed while the program ran (a file that could not be written).
struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace pc
