// The web build's media outputs: the page (in place of the window) and the WAV writer; no video.
#include "platform/frontend/media.h"

#include "platform/frontend/wav.h"
#include "platform/frontend/web_page.h"

namespace pc {

// The page is always there; --headless runs without it.
bool WindowWanted(const Options& options) { return !options.headless; }

std::vector<std::unique_ptr<Output>> MakeMediaOutputs(const Options& options, Machine& machine, KeyHistory& keys) {
  if (options.record) throw OptionError("--record: the web page records no video");
  std::vector<std::unique_ptr<Output>> outputs;
  if (options.wav) outputs.push_back(std::make_unique<WavOutput>(*options.wav, machine, options.start));
  outputs.push_back(std::unique_ptr<Output>(new WebPage(options, machine, &keys)));
  return outputs;
}

}  // namespace pc
