// Listening to the module as the demo plays it, without the show: the demo's player on a machine of its
// own, its sound written as a WAV file.
//   modlisten <module> <seconds> <output.wav> [fade]
// The module is loaded, started and played for that much virtual time; with "fade" the player then
// fades out and stops as the demo's shutdown does. The module's name must be a DOS (8.3) name.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "dawnsight/music/replay.h"
#include "platform/frontend/wav.h"
#include "platform/machine.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5 || (argc == 5 && std::string(argv[4]) != "fade")) {
    std::fprintf(stderr, "usage: modlisten <module> <seconds> <output.wav> [fade]\n");
    return 2;
  }
  const std::filesystem::path module = std::filesystem::absolute(argv[1]);
  char* end = nullptr;
  const double seconds = std::strtod(argv[2], &end);
  if (*end != '\0' || !(seconds > 0) || seconds > 3600) {
    std::fprintf(stderr, "modlisten: seconds must be a number from 0 to 3600, not '%s'\n", argv[2]);
    return 2;
  }
  try {
    pc::MachineConfig config;
    config.current_directory = module.parent_path();
    pc::Machine machine(config);
    pc::WavWriter wav(argv[3]);
    machine.mixer().AddSink(&wav);
    {
      dawnsight::Replay player(machine);
      player.ReplayInit();
      player.ReplayLoad(module.filename().string());
      if (!player.loaded()) {
        std::fprintf(stderr, "modlisten: the player does not take %s\n", module.c_str());
        machine.mixer().RemoveSink(&wav);
        wav.Close();
        std::filesystem::remove(argv[3]);
        return 1;
      }
      player.ReplayStart();
      for (int s = 0; s < static_cast<int>(seconds); ++s) {
        machine.Spend(pc::kPicosPerSecond);
        if (s % 10 == 9) std::fprintf(stderr, "\rmodlisten: %d s", s + 1);
      }
      machine.Spend(static_cast<pc::Picos>((seconds - static_cast<int>(seconds)) * pc::kPicosPerSecond));
      if (argc == 5) {
        player.ReplayFadeTo(0);
        player.ReplayStop();
        player.ReplayInit();
        machine.Spend(50 * pc::kPicosPerMilli);
      }
      machine.mixer().RunUntil(machine.Now());
    }
    machine.mixer().RemoveSink(&wav);
    wav.Close();
    std::fprintf(stderr, "\rmodlisten: %.3f s written to %s\n", static_cast<double>(wav.SamplesWritten()) / 48000,
                 argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "modlisten: %s\n", e.what());
    return 1;
  }
  return 0;
}
