// The hook between the runner and the window, sound and video outputs.
//
// The runner parses the options and builds the machine; then it asks this unit whether the run has a
// window at all, and for the window (or, in the web build, the page) once the outputs of the options are
// made. The option table asks it for the video recorder (--record), which only the native build has.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/frontend/keys.h"
#include "platform/frontend/options.h"
#include "platform/frontend/output.h"
#include "platform/machine.h"

namespace pc {

// Whether this run shows a window: not --headless, and a display can be opened. Called before the
// machine is built (a window run takes the host's time of day; a headless run a fixed one).
bool WindowWanted(const Options& options);

// The window (when options.window is set; in the web build the page, always), connected to the machine;
// it gives the keys it takes to the program through keys. Made after every output of the options but
// those made last, and before the program starts. A window that cannot open is reported by throwing
// OptionError (exit code 2).
std::unique_ptr<Output> MakeDisplay(const Options& options, Machine& machine, KeyHistory& keys);

// --record FILE: the video recorder, with --fps, --present, --look, --size and --frame of the options.
// Throws OptionError when it cannot record (no ffmpeg; the web build records no video).
std::unique_ptr<Output> MakeRecorder(const std::filesystem::path& file, const OutputContext& context);

}  // namespace pc
