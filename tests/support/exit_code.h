// The end of a program inside a test: DOS function 4Ch (and everything that ends the process through it)
// unwinds as pc::ProcessExit.
#pragma once

#include "platform/machine.h"

namespace testsupport {

// Runs f; returns the exit code if it ended the process, -1 if it returned.
template <typename F>
int ExitCodeOf(F&& f) {
  try {
    f();
  } catch (const pc::ProcessExit& e) {
    return e.code;
  }
  return -1;
}

}  // namespace testsupport
