// The hook between the runner and the window, sound and video outputs.
//
// The runner parses the options and builds the machine; then it asks this unit for the outputs that
// the options --wav, --record and the window call for, and for whether the run has a window at all.
#pragma once

#include <memory>
#include <vector>

#include "platform/frontend/keys.h"
#include "platform/frontend/options.h"
#include "platform/frontend/output.h"
#include "platform/machine.h"

namespace pc {

// Whether this run shows a window: not --headless, and a display can be opened. Called before the
// machine is built (a window run takes the host's time of day; a headless run a fixed one).
bool WindowWanted(const Options& options);

// The window (when options.window is set), the WAV writer and the video recorder the options ask for,
// connected to the machine; the window gives the keys it takes to the program through keys. Called after the machine is built and before the program starts. A file
// that cannot be written or a missing tool is reported by throwing OptionError (exit code 2).
std::vector<std::unique_ptr<Output>> MakeMediaOutputs(const Options& options, Machine& machine, KeyHistory& keys);

}  // namespace pc
