// The window and the video recorder that a run's options ask for.
#include "platform/frontend/media.h"

#include "platform/frontend/recorder.h"
#include "platform/frontend/window.h"

namespace pc {

// With headless set, the display is not even probed.
bool WindowWanted(const Options& options) { return !options.headless && DisplayAvailable(); }

// Null means that no window was asked for. Only options.window decides here; WindowWanted is not
// consulted.
std::unique_ptr<Output> MakeDisplay(const Options& options, Machine& machine, KeyHistory& keys) {
  if (!options.window) return nullptr;
  return std::make_unique<Window>(options, machine, &keys);
}

// A record_height of 0 or less keeps the height that RecordPicture starts with.
std::unique_ptr<Output> MakeRecorder(const std::filesystem::path& file, const OutputContext& context) {
  const Options& options = context.options;
  RecordPicture picture;
  picture.look = options.look;
  if (options.record_height > 0) picture.height = options.record_height;
  picture.wide = options.record_wide;
  return std::make_unique<Recorder>(file, context.machine, options.present, options.fps, picture);
}

}  // namespace pc
