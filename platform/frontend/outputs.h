// The outputs of a run, made from its options: each option that asks for an output says in its entry of
// the option table (options.h) how the output is made, and where it stands in the list; the window (or
// the page) comes after them (media.h).
//
// The list: the outputs made first (the trace), those of the other options in the table's order (frame
// log, PNG frames, screenshots, sound, video, the key history), then the window. Each makes its files
// under temporary names, so that a refused start leaves every existing file as it was; those made last
// (the PNG directory) are made once everything else could be set up, and keep their place in the list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/frontend/keys.h"
#include "platform/frontend/options.h"
#include "platform/frontend/output.h"
#include "platform/machine.h"

namespace pc {

struct RunOutputs {
  std::vector<std::unique_ptr<Output>> list;  // in the order above, which is the order they finish in
  bool WantsPixels() const;
  bool WantsHash() const;  // whether one of them wants the frames' hashes (the adapter then hashes as it scans out)
};

// Every output the options ask for, connected to the machine; the outputs begin with first_frame. A
// file that cannot be written or a missing tool is reported by throwing OptionError (exit code 2).
RunOutputs MakeOutputs(const Options& options, Machine& machine, KeyHistory& keys, int64_t first_frame);

}  // namespace pc
