// DOS services (interrupt 21h) over the host's current directory.
// (Interface fixed here; the services are filled in beside it.)
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/machine.h"

namespace pc {

class Dos {
 public:
  explicit Dos(Machine& machine);

  // The run-time library's error report: "Runtime error <code> at <location>" on the console and on the
  // host's standard error, then the process ends with exit code <code>.
  [[noreturn]] void RuntimeError(int code, std::string_view location);
};

}  // namespace pc
