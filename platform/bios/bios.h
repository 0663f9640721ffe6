#pragma once

#include "platform/machine.h"

namespace pc {

class Bios {
 public:
  Bios(Machine& machine);
};

}  // namespace pc
