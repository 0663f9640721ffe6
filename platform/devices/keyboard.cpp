// Placeholder so the tree links until the component is built.
#include "platform/devices/keyboard.h"

namespace pc {
KeyboardController::KeyboardController(Machine&) {}
}  // namespace pc
