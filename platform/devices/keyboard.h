#pragma once

#include "platform/machine.h"

namespace pc {

class KeyboardController {
 public:
  KeyboardController(Machine& machine);
};

}  // namespace pc
