// selfsize: puts the size of the delivered viewer into the viewer's executable after linking.
//
//   selfsize FILE
//
// Finds the one size field of the program (its marker, then two 32-bit numbers) and writes ExpectedSize =
// the file's size + 4 and SelfBufferSize = ExpectedSize rounded up to the next 64 KB above it, little-
// endian, over the numbers. The file's size does not change. Writes through a copy that replaces the file
// when complete, so the executable is never left half patched. Running it again changes nothing.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pxo94nfo/self_size.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: selfsize FILE\n");
    return 2;
  }
  const std::string path = argv[1];
  std::vector<char> file;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "selfsize: cannot read %s\n", path.c_str());
      return 1;
    }
    file.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string_view marker(pxo94nfo::kSelfSizeMarker, sizeof pxo94nfo::kSelfSizeMarker);
  const std::string_view all(file.data(), file.size());
  const size_t at = all.find(marker);
  if (at == std::string_view::npos || all.find(marker, at + 1) != std::string_view::npos ||
      at + sizeof(pxo94nfo::SelfSizeField) > file.size()) {
    std::fprintf(stderr, "selfsize: %s has %s size field\n", path.c_str(),
                 at == std::string_view::npos ? "no" : "more than one");
    return 1;
  }
  const uint64_t expected = file.size() + 4;
  const uint64_t buffer = (expected / 0x10000 + 1) * 0x10000;
  if (buffer > 0xFFFFFFFFu) {
    std::fprintf(stderr, "selfsize: %s is too large for a 32-bit size\n", path.c_str());
    return 1;
  }
  auto put32 = [&](size_t off, uint64_t v) {
    for (int i = 0; i < 4; ++i) file[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  put32(at + offsetof(pxo94nfo::SelfSizeField, expected_size), expected);
  put32(at + offsetof(pxo94nfo::SelfSizeField, buffer_size), buffer);

  const fs::path tmp = fs::path(path).concat(".selfsize");
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "selfsize: cannot write %s\n", tmp.c_str());
      std::error_code ec;
      fs::remove(tmp, ec);
      return 1;
    }
  }
  std::error_code ec;
  fs::permissions(tmp, fs::status(path).permissions(), ec);
  fs::rename(tmp, path, ec);
  if (ec) {
    std::fprintf(stderr, "selfsize: cannot replace %s: %s\n", path.c_str(), ec.message().c_str());
    fs::remove(tmp, ec);
    return 1;
  }
  return 0;
}
