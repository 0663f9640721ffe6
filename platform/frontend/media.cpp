// Placeholder until the window, WAV and recorder outputs exist: no window, no media outputs.
#include "platform/frontend/media.h"

namespace pc {

bool WindowWanted(const Options&) { return false; }

std::vector<std::unique_ptr<Output>> MakeMediaOutputs(const Options&, Machine&) { return {}; }

}  // namespace pc
