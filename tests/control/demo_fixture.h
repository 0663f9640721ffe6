// A fresh machine and demo for one test, with the console text collected line by line as the host sees
// it (UTF-8).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dawnsight/demo.h"
#include "platform/machine.h"
#include "tests/support/exit_code.h"
#include "tests/support/process_run.h"

namespace dawnsight::testing {

struct DemoRun {
  explicit DemoRun(pc::MachineConfig config = {}) : machine(std::move(config)) {
    machine.SetHostOutput([this](std::string_view utf8) { out += utf8; });
    demo = std::make_unique<Demo>(machine);
  }

  // The console lines written so far (the prompt line of the power-on screen included).
  std::vector<std::string> Lines() const { return testsupport::Lines(out); }

  pc::Machine machine;
  std::string out;
  std::unique_ptr<Demo> demo;
};

inline pc::MachineConfig Config(pc::CpuClass cpu = pc::CpuClass::k80486) {
  pc::MachineConfig c;
  c.cpu = cpu;
  return c;
}

}  // namespace dawnsight::testing
