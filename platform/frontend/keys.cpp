// Until the keyboard's name parser is in, the names of the key script are checked against the list of
// keys the keyboard will have, and key events go nowhere.
#include "platform/frontend/keys.h"

#include <array>
#include <string>

namespace pc {

bool KnownKeyName(std::string_view name) {
  static const std::array<const char*, 10> kNamed = {"Left", "Right", "Up", "Down", "Home",
                                                     "End",  "Esc",   "Enter", "Space", "F10"};
  for (const char* n : kNamed) {
    if (name == n) return true;
  }
  if (name.size() == 2 && name[0] == 'F' && name[1] >= '1' && name[1] <= '9') return true;
  return name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z';
}

void PressKey(Machine&, std::string_view, bool) {}

}  // namespace pc
