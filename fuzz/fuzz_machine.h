// What both picture-loader harnesses share: a temporary directory for the input file, and a machine with
// a fresh graphics layer over it for every input. A run-time error report ends the "program"
// by throwing pc::ProcessExit, which is an expected outcome for arbitrary bytes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "dawnsight/gfx/gfx.h"
#include "platform/machine.h"

namespace fuzz {

inline const std::filesystem::path& Directory() {
  static const std::filesystem::path dir = [] {
    char tmpl[] = "/tmp/fuzz_loader_XXXXXX";
    return std::filesystem::path(::mkdtemp(tmpl));
  }();
  return dir;
}

inline void WriteInput(const std::string& name, const uint8_t* data, size_t size, size_t skip_front = 0,
                       const uint8_t* prefix = nullptr) {
  std::ofstream out(Directory() / name, std::ios::binary | std::ios::trunc);
  if (prefix) out.write(reinterpret_cast<const char*>(prefix), static_cast<std::streamsize>(skip_front));
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// A DrawTarget from one byte: the four unchained pages, or one of the three buffers.
inline uint16_t Target(uint8_t b) {
  static constexpr uint16_t kTargets[] = {0, 1, 2, 3, dawnsight::kWorkA, dawnsight::kWorkB, dawnsight::kVideoMem};
  return kTargets[b % 7];
}

// The machine is made once per process (its power-on mode set dominates the time of a run otherwise) and
// left in the unchained mode, so that every target works; each input gets a fresh graphics layer.
struct Run {
  Run() : machine(Machine()), gfx(std::make_unique<dawnsight::Gfx>(machine)) {}
  // A run-time error ends the program with its file still open; DOS closes it at the end of a process.
  ~Run() {
    for (uint16_t handle = 5; handle < 20; ++handle) {
      pc::Regs r;
      r.ax = 0x3E00;
      r.bx = handle;
      machine.Int(0x21, r);
    }
  }
  static pc::Machine& Machine() {
    static pc::Machine* m = [] {
      pc::MachineConfig c;
      c.current_directory = Directory();
      auto* made = new pc::Machine(c);
      dawnsight::Gfx(*made).vga.SetUnchained();
      return made;
    }();
    return *m;
  }
  pc::Machine& machine;
  std::unique_ptr<dawnsight::Gfx> gfx;
};

}  // namespace fuzz
