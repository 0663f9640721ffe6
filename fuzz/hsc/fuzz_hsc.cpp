// libFuzzer harness of the HSC song path the viewer takes: arbitrary bytes as the song in the viewer's
// memory, started with the kit's function 0, played for a few timer ticks, stopped. The song lies at the
// start of a buffer as large as the largest song the kit takes, the rest zero, as the viewer's data block
// holds it: neither the kit nor the player may read or write outside it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/machine.h"
#include "pxo94nfo/hsc_kit.h"
#include "pxo94nfo/hsc_layout.h"

namespace {

// One machine and one kit on it for every input, as the viewer has them: a kit installs its handlers on
// the machine it is made on, so a kit made for each input would fill the machine's handler table.
struct Player {
  pc::Machine machine{pc::MachineConfig{}};
  pxo94nfo::HscKit kit{machine};
};

Player& Shared() {
  static Player* p = new Player;
  return *p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kRoom = pxo94nfo::hsc::SongBytes(pxo94nfo::hsc::kMaxPatterns);
  if (size > kRoom) return 0;
  std::vector<uint8_t> song(kRoom, 0);
  std::memcpy(song.data(), data, size);
  pc::Machine& machine = Shared().machine;
  pxo94nfo::HscKit& kit = Shared().kit;
  pc::Regs start;
  start.ax = static_cast<uint16_t>(pxo94nfo::HscKit::kStart << 8);
  start.bx = 0;
  start.buffer = song.data();
  machine.CallHandler(kit.Entry(), start);
  if (!start.carry) {
    machine.Spend(pc::kPicosPerSecond / 8);  // two ticks of the player
    pc::Regs stop;
    stop.ax = static_cast<uint16_t>(pxo94nfo::HscKit::kStop << 8);
    machine.CallHandler(kit.Entry(), stop);
  }
  return 0;
}
