/*
 * Loads one picture inside a temporary emulated PC and copies out its pixels and palette. Both
 * public functions only choose the loader call; Run does the setup and the reading back.
 */
#include "tools/contact_sheet/program_decode.h"

#include <memory>

#include "dawnsight/gfx/gfx.h"
#include "platform/machine.h"
#include "platform/vga/ports.h"

namespace artcheck {
namespace {

constexpr uint16_t kWorkA = 0x7000;

// Each call builds its own machine, so no palette or pixels carry over between pictures.
template <class F>
Decoded Run(const std::filesystem::path& dist, F load) {
  pc::MachineConfig config;
  config.current_directory = dist;
  pc::Machine machine(config);
  auto gfx = std::make_unique<dawnsight::Gfx>(machine);
  // Mark the buffer so that a load that writes nothing shows as such.
  std::fill_n(machine.Ram(kWorkA), 64000, uint8_t{0xEE});
  load(*gfx);
  Decoded d;
  const uint8_t* a = machine.Ram(kWorkA);
  // Copied because the machine's memory ends with this function.
  d.buffer.assign(a, a + 64000);
  // One index write is enough: the DAC moves to the next colour after three reads, which must come
  // in red, green, blue order.
  machine.Out(pc::vga::kDacReadIndex, 0);
  for (Rgb6& c : d.dac) {
    c.r = machine.In(pc::vga::kDacData);
    c.g = machine.In(pc::vga::kDacData);
    c.b = machine.In(pc::vga::kDacData);
  }
  return d;
}

}  // namespace

Decoded LoadArchiveImage(const std::filesystem::path& dist, uint16_t archive, uint16_t image) {
  return Run(dist, [&](dawnsight::Gfx& gfx) { gfx.pcx.LoadArchiveImage(archive, image, 0, 0, kWorkA, 0, 0); });
}

Decoded LoadPcxFile(const std::filesystem::path& dist, const std::string& name) {
  return Run(dist, [&](dawnsight::Gfx& gfx) { gfx.pcx.LoadPcxFile(name, 0, 0, kWorkA, 0); });
}

}  // namespace artcheck
