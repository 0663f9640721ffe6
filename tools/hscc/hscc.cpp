// The HSC song compiler.
//
// usage: hscc <score> <song.hsc>
//
// Reads the score, compiles it (see score.h) and writes the song. The output is complete or absent: it
// is written beside its final name and renamed into place. Errors name the score's line and end the
// compiler with exit code 1.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "tools/hscc/score.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: hscc <score> <song.hsc>\n");
    return 2;
  }
  const std::filesystem::path score_path = argv[1];
  const std::filesystem::path out_path = argv[2];
  std::ifstream in(score_path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "hscc: cannot read %s\n", score_path.c_str());
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const hscc::CompileResult r = hscc::CompileScore(text, score_path.filename().string());
  if (!r.ok()) {
    std::fprintf(stderr, "hscc: %s\n", r.error.c_str());
    return 1;
  }
  const std::filesystem::path tmp = out_path.string() + ".part";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(r.song.data()), static_cast<std::streamsize>(r.song.size()));
    out.close();
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(tmp, ec);
      std::fprintf(stderr, "hscc: cannot write %s\n", out_path.c_str());
      return 1;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, out_path, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    std::fprintf(stderr, "hscc: cannot write %s\n", out_path.c_str());
    return 1;
  }
  std::printf("hscc: %s: %zu bytes, %d patterns, %d order entries\n", out_path.filename().c_str(), r.song.size(),
              r.patterns, r.orders);
  return 0;
}
