// A fresh machine over a temporary directory with the graphics layer and the kernel unit on it, and
// small helpers to look at what a person would see: DAC colours, buffer bytes, video memory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dawnsight/gfx/gfx.h"
#include "dawnsight/gfx/kernels.h"
#include "dawnsight/parts/quad.h"
#include "platform/machine.h"
#include "tests/support/exit_code.h"

namespace dawnsight::testing {

namespace fs = std::filesystem;
using testsupport::ExitCodeOf;

class GfxTest : public ::testing::Test {
 protected:
  GfxTest() {
    char tmpl[] = "/tmp/gfx_test_XXXXXX";
    dir_ = fs::path(::mkdtemp(tmpl));
    pc::MachineConfig c;
    c.current_directory = dir_;
    m_ = std::make_unique<pc::Machine>(c);
    gfx_ = std::make_unique<Gfx>(*m_);
    kernels_ = std::make_unique<Kernels>(*m_, *gfx_);
  }
  ~GfxTest() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  pc::Machine& m() { return *m_; }
  Gfx& gfx() { return *gfx_; }
  Kernels& kernels() { return *kernels_; }
  uint8_t* WorkA() { return m_->Ram(kWorkA); }
  uint8_t* WorkB() { return m_->Ram(kWorkB); }
  uint8_t Video(uint16_t off) { return m_->Peek(kVideoMem, off); }
  Rgb Dac(uint8_t i) { return gfx_->palette.ReadDacColor(i); }

  void PutFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         static_cast<std::streamsize>(bytes.size()));
  }
  fs::path Path(const std::string& name) const { return dir_ / name; }


  fs::path dir_;
  std::unique_ptr<pc::Machine> m_;
  std::unique_ptr<Gfx> gfx_;
  std::unique_ptr<Kernels> kernels_;
};

}  // namespace dawnsight::testing
