// The web build's window and recorder: the page stands in for the window; there is no video.
#include "platform/frontend/media.h"

#include "platform/frontend/web_page.h"

namespace pc {

// The page is always there; --headless runs without it.
bool WindowWanted(const Options& options) { return !options.headless; }

std::unique_ptr<Output> MakeDisplay(const Options& options, Machine& machine, KeyHistory& keys) {
  return std::unique_ptr<Output>(new WebPage(options, machine, &keys));
}

std::unique_ptr<Output> MakeRecorder(const std::filesystem::path&, const OutputContext&) {
  throw OptionError("--record: the web page records no video");
}

}  // namespace pc
