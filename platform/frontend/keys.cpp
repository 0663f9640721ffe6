#include "platform/frontend/keys.h"

#include "platform/devices/keyboard.h"

namespace pc {

bool KnownKeyName(std::string_view name) { return ParseKeyName(name).has_value(); }

void PressKey(Machine& machine, std::string_view name, bool down) {
  if (const std::optional<Key> key = ParseKeyName(name)) machine.keyboard().KeyEvent(*key, down);
}

}  // namespace pc
