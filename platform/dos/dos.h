#pragma once

#include "platform/machine.h"

namespace pc {

class Dos {
 public:
  Dos(Machine& machine);
};

}  // namespace pc
