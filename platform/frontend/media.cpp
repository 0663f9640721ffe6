// The window, the WAV writer and the video recorder that a run's options ask for.
#include "platform/frontend/media.h"

#include "platform/frontend/recorder.h"
#include "platform/frontend/wav.h"
#include "platform/frontend/window.h"

namespace pc {

bool WindowWanted(const Options& options) { return !options.headless && DisplayAvailable(); }

std::vector<std::unique_ptr<Output>> MakeMediaOutputs(const Options& options, Machine& machine, KeyHistory& keys) {
  std::vector<std::unique_ptr<Output>> outputs;
  // The recorder first: a missing ffmpeg is reported before a window opens.
  if (options.record) {
    RecordPicture picture;
    picture.look = options.look;
    if (options.record_height > 0) picture.height = options.record_height;
    picture.wide = options.record_wide;
    outputs.push_back(std::make_unique<Recorder>(*options.record, machine, options.present, options.fps, picture));
  }
  if (options.wav) outputs.push_back(std::make_unique<WavOutput>(*options.wav, machine, options.start));
  if (options.window) outputs.push_back(std::make_unique<Window>(options, machine, &keys));
  return outputs;
}

}  // namespace pc
