// The key script's link to the keyboard: checking a key name and pressing or releasing the key.
#pragma once

#include <string_view>

#include "platform/machine.h"

namespace pc {

// Whether the keyboard knows the key of this name ("F1", "Left", "Esc", "A", ...).
bool KnownKeyName(std::string_view name);

// Presses (down) or releases the named key on the machine's keyboard. The name must be known.
void PressKey(Machine& machine, std::string_view name, bool down);

}  // namespace pc
