#pragma once

#include "platform/machine.h"

namespace pc {

class Ultrasound {
 public:
  Ultrasound(Machine& machine, const UltrasoundConfig& config);
};

}  // namespace pc
