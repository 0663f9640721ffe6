// The music generator: reads the score, synthesises every sample and writes the module.
//   modgen <score> <module>
// The module is written beside its final name and renamed into place, so it is complete or absent. A
// mistake in the score is reported as "<score>:<line>: <what>" with exit code 1.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/modgen/module.h"
#include "tools/modgen/score.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: modgen <score> <module>\n");
    return 2;
  }
  const std::filesystem::path score_path = argv[1], module_path = argv[2];
  std::ifstream in(score_path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "modgen: cannot read %s\n", score_path.c_str());
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();

  modgen::Module module;
  try {
    module = modgen::Build(modgen::Parse(text.str()));
  } catch (const modgen::ScoreError& e) {
    if (e.line() > 0) {
      std::fprintf(stderr, "%s:%d: %s\n", score_path.c_str(), e.line(), e.message().c_str());
    } else {
      std::fprintf(stderr, "%s: %s\n", score_path.c_str(), e.message().c_str());
    }
    return 1;
  }

  const std::filesystem::path part = module_path.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(module.bytes.data()), static_cast<std::streamsize>(module.bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "modgen: cannot write %s\n", part.c_str());
      std::filesystem::remove(part);
      return 1;
    }
  }
  std::error_code ec;
  std::filesystem::rename(part, module_path, ec);
  if (ec) {
    std::fprintf(stderr, "modgen: cannot write %s: %s\n", module_path.c_str(), ec.message().c_str());
    std::filesystem::remove(part);
    return 1;
  }

  std::printf("%s: %zu bytes, %d patterns, %d positions, %d:%04.1f", module_path.filename().c_str(),
              module.bytes.size(), module.patterns, module.song_length, static_cast<int>(module.seconds) / 60,
              module.seconds - 60 * (static_cast<int>(module.seconds) / 60));
  if (module.loop_position >= 0) std::printf(" then back to position %d", module.loop_position);
  std::printf("\n");
  for (const auto& s : module.samples) {
    std::printf("  %2d  %-22s %-9s %6zu bytes%s\n", s.number, s.name.c_str(), s.kind.c_str(), s.bytes,
                s.looped ? ", looped" : "");
  }
  return 0;
}
