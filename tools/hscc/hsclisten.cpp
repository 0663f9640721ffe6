// Plays an HSC song as the viewer plays it and writes the sound to a WAV file.
//
// usage: hsclisten <song.hsc> <out.wav> [seconds]
//
// The song goes through the viewer's HSC kit on a virtual machine with an AdLib: the kit's ticks on the
// user timer, the card's ports, its emulator and the machine's mixer, so the file holds what a run of the
// viewer sounds like, from the start of the song on (60 seconds unless told). The WAV file is complete
// or absent.
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/frontend/wav.h"
#include "platform/machine.h"
#include "pxo94nfo/hsc_kit.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: hsclisten <song.hsc> <out.wav> [seconds]\n");
    return 2;
  }
  double seconds = 60;
  if (argc == 4) {
    char* end = nullptr;
    seconds = std::strtod(argv[3], &end);
    if (*end != '\0' || !(seconds > 0 && seconds <= 3600)) {
      std::fprintf(stderr, "hsclisten: seconds must be a number above 0 and at most 3600, not '%s'\n", argv[3]);
      return 2;
    }
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> song{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.eof() && !in) {
    std::fprintf(stderr, "hsclisten: cannot read %s\n", argv[1]);
    return 1;
  }
  // The kit reads the order list and the patterns it names: a file too short for them is no song.
  if (song.size() < 0x633 || song.size() < pxo94nfo::HscKit::SongLength(song.data())) {
    std::fprintf(stderr, "hsclisten: %s is not an HSC song (%zu bytes)\n", argv[1], song.size());
    return 1;
  }
  try {
    pc::Machine machine(pc::MachineConfig{});
    pxo94nfo::HscKit kit(machine);
    pc::WavWriter wav(argv[2]);
    machine.mixer().AddSink(&wav);
    pc::Regs r;
    r.ax = static_cast<uint16_t>(pxo94nfo::HscKit::kStart << 8);
    r.buffer = song.data();
    machine.CallHandler(kit.Entry(), r);
    if (r.carry) {
      std::fprintf(stderr, "hsclisten: %s is not an HSC song\n", argv[1]);
      machine.mixer().RemoveSink(&wav);
      return 1;
    }
    // The file runs from power-on; the kit's start takes a fraction of a millisecond of it.
    const auto total = static_cast<pc::Picos>(seconds * static_cast<double>(pc::kPicosPerSecond));
    while (machine.Now() < total) machine.Spend(std::min<pc::Picos>(pc::kPicosPerSecond, total - machine.Now()));
    machine.mixer().RunUntil(total);
    machine.mixer().RemoveSink(&wav);
    wav.Close();
    std::printf("hsclisten: %s: %.1f s, %u ticks\n", argv[2], seconds, kit.ticks());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "hsclisten: %s\n", e.what());
    return 1;
  }
  return 0;
}
