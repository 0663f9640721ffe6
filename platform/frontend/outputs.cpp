/*
 * Turns each option that has a value into an output, in table order, and appends the display.
 * Outputs marked made_last are constructed after the display, so an exception from an earlier step
 * leaves them unmade.
 */
#include "platform/frontend/outputs.h"

#include <tuple>

#include "platform/frontend/media.h"
#include "platform/frontend/options.h"

namespace pc {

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
  const OutputContext context{options, machine, keys, first_frame};
  RunOutputs out;
  auto& list = out.list;
  std::vector<std::tuple<size_t, const OutputMaking*, const std::string*>> last;  // with their places in the list
  for (const auto& [option, making] : options.outputs) {
    const std::string* value = options.Value(option);
    if (!value) continue;
    if (making->made_last) last.emplace_back(list.size(), making.get(), value);
    else list.push_back(making->make(context, *value));
  }
  auto display = MakeDisplay(options, machine, keys);
  for (size_t i = 0; i < last.size(); ++i) {
    // The place was counted without the deferred outputs before it, which i adds back. For A, P,
    // B, Q with P and Q deferred, the places 1 and 2 become positions 1 and 3.
    const auto& [place, making, value] = last[i];
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(place + i), making->make(context, *value));
  }
  if (display) list.push_back(std::move(display));
  return out;
}

}  // namespace pc
