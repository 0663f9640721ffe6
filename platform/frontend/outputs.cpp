#include "platform/frontend/outputs.h"

#include <string_view>
#include <utility>

#include "platform/frontend/media.h"

namespace pc {

KeysOut::KeysOut(const std::filesystem::path& path, const KeyHistory& keys, std::string program)
    : file_("--keys-out", path), keys_(keys), program_(std::move(program)) {}

void KeysOut::Finish(int) {
  const std::string script = keys_.Script(program_);
  std::string_view rest = script;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    file_.WriteLine(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  file_.Close();
}

bool RunOutputs::WantsPixels() const {
  for (const auto& o : list) {
    if (o->WantsPixels()) return true;
  }
  return false;
}

bool RunOutputs::WantsHash() const {
  for (const auto& o : list) {
    if (o->WantsHash()) return true;
  }
  return false;
}

RunOutputs MakeOutputs(const Options& options, Machine& machine, KeyHistory& keys, int64_t first_frame) {
  RunOutputs out;
  auto& list = out.list;
  if (options.trace) {
    auto t = std::make_unique<TraceFile>(*options.trace, machine, first_frame);
    out.trace = t.get();
    list.push_back(std::move(t));
  }
  if (options.frame_log) list.push_back(std::make_unique<FrameLog>(*options.frame_log));
  const size_t png_place = list.size();
  if (!options.screenshots.empty()) list.push_back(std::make_unique<Screenshots>(options.screenshots));
  if (options.keys_out) list.push_back(std::make_unique<KeysOut>(*options.keys_out, keys, options.program));
  for (auto& o : MakeMediaOutputs(options, machine, keys)) list.push_back(std::move(o));
  if (options.frames_png) {
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(png_place), std::make_unique<PngFrames>(*options.frames_png));
  }
  return out;
}

}  // namespace pc
