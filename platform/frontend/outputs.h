// The outputs of a run, made from its options in the one order they are called in.
//
// The order: trace, frame log, PNG frames, screenshots, the key history (--keys-out), then the window,
// sound and video (media.h). Each makes its files under temporary names, so that a refused start leaves
// every existing file as it was; the PNG directory is made last, once everything else could be set up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/frontend/headless.h"
#include "platform/frontend/keys.h"
#include "platform/frontend/options.h"
#include "platform/frontend/output.h"
#include "platform/machine.h"

namespace pc {

// --keys-out FILE: the run's key events as a key script, written when the run is over.
class KeysOut : public Output {
 public:
  KeysOut(const std::filesystem::path& path, const KeyHistory& keys, std::string program);
  bool WantsPixels() const override { return false; }
  void OnFrame(const vga::Frame&) override {}
  void Finish(int) override;

 private:
  TextFile file_;
  const KeyHistory& keys_;
  std::string program_;
};

struct RunOutputs {
  std::vector<std::unique_ptr<Output>> list;  // in the order above, which is the order they finish in
  TraceFile* trace = nullptr;                 // the trace among them, if any
  bool WantsPixels() const;
  bool WantsHash() const;  // whether one of them wants the frames' hashes (the adapter then hashes as it scans out)
};

// Every output the options ask for, connected to the machine; the outputs begin with first_frame. A
// file that cannot be written or a missing tool is reported by throwing OptionError (exit code 2).
RunOutputs MakeOutputs(const Options& options, Machine& machine, KeyHistory& keys, int64_t first_frame);

}  // namespace pc
