// The art generator: paints every picture of the show and writes the two image archives and ufo.pcx.
//   artgen <output directory>
// Each image is fitted to its slot of the archive directory: drawn at full detail first, then simpler
// (less dithering, fewer shades, flatter areas) until its file fits; it is never cut. The report lists
// every image with the detail level it got and how full its slot is.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dawnsight/gfx/archive_directory.h"
#include "tools/artgen/pictures.h"

namespace {

using artgen::Artwork;
using artgen::Detail;
using artgen::Picture;

constexpr int kDrawLevels = 13;  // detail levels the pictures know (0..12)

// Merges neighbouring pixels of a row whose values differ by at most tolerance: flatter areas, longer runs.
void MergeRows(Picture& p, int tolerance) {
  for (int y = 0; y < p.height; ++y) {
    uint8_t base = p.At(0, y);
    for (int x = 1; x < p.width; ++x) {
      const int v = p.At(x, y);
      if (std::abs(v - base) <= tolerance) {
        p.At(x, y) = base;
      } else {
        base = static_cast<uint8_t>(v);
      }
    }
  }
}

struct Fitted {
  std::vector<uint8_t> file;
  int level = 0;
  size_t data_bytes = 0;  // header and row data, without padding and trailer
};

Fitted Fit(const Artwork& art, std::optional<size_t> slot) {
  for (int level = 0;; ++level) {
    Picture p = art.draw(Detail{std::min(level, kDrawLevels - 1)});
    if (level >= kDrawLevels) MergeRows(p, 1 << (level - kDrawLevels));
    if (level > kDrawLevels + 8) {
      // The last resort: every row one colour. Always fits the smallest slot of the directory.
      for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) p.At(x, y) = p.At(0, y);
    }
    const size_t data = artgen::kPcxHeaderBytes + artgen::EncodeRows(p).size();
    if (auto file = artgen::EncodePcx(p, slot)) return {std::move(*file), level, data};
  }
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool WriteArchive(const std::filesystem::path& dir, const dawnsight::Archive& archive,
                  const std::vector<Artwork>& art) {
  std::vector<uint8_t> bytes(archive.length, 0);
  const std::string header = std::string("PXO image archive ") + archive.file_name + ": " +
                             std::to_string(archive.images.size()) + " pictures painted by artgen\r\n\x1a";
  std::copy(header.begin(), header.begin() + std::min<size_t>(header.size(), dawnsight::kArchiveHeaderBytes),
            bytes.begin());
  std::printf("%s (%u bytes)\n", archive.file_name, archive.length);
  for (size_t i = 0; i < archive.images.size(); ++i) {
    const dawnsight::ArchiveEntry& e = archive.images[i];
    const Fitted f = Fit(art[i], e.size);
    std::copy(f.file.begin(), f.file.end(), bytes.begin() + e.offset);
    std::printf("  %2zu  %-38s level %2d  %6zu of %6u bytes  %5.1f%%\n", i + 1, art[i].name.c_str(), f.level,
                f.data_bytes + artgen::kPaletteTrailerBytes, e.size,
                100.0 * static_cast<double>(f.data_bytes + artgen::kPaletteTrailerBytes) / e.size);
  }
  return WriteFile(dir / archive.file_name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: artgen <output directory>\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  bool ok = WriteArchive(dir, dawnsight::kSightingArchive, artgen::SightingArt());
  ok = WriteArchive(dir, dawnsight::kPart1Archive, artgen::Part1Art()) && ok;
  const Artwork ufo = artgen::UfoArt();
  const Fitted f = Fit(ufo, std::nullopt);
  std::printf("ufo.pcx  %-38s %zu bytes\n", ufo.name.c_str(), f.file.size());
  ok = WriteFile(dir / "ufo.pcx", f.file) && ok;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("artgen: %.2f s\n", seconds);
  if (!ok) {
    std::fprintf(stderr, "artgen: cannot write into %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
