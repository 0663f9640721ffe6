// Pictures read back the way the show reads them: through the program's own loader, on a fresh virtual
// PC whose current directory is the data directory. The pixels come from work buffer A (segment 7000h)
// and the palette from the DAC through its read ports (3C7h, 3C9h).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace artcheck {

struct Rgb6 {
  uint8_t r = 0, g = 0, b = 0;  // 6-bit DAC values
  friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

struct Decoded {
  std::vector<uint8_t> buffer;   // the 64000 bytes of work buffer A: 200 rows of 320
  std::array<Rgb6, 256> dac{};   // the DAC after the load
  uint8_t At(int x, int y) const { return buffer[static_cast<size_t>(y) * 320 + x]; }
};

// Image n of the archive with that code (1: sighting.pxo, 11: part1.pxo) decoded to (0, 0) of work
// buffer A with its palette installed.
Decoded LoadArchiveImage(const std::filesystem::path& dist, uint16_t archive, uint16_t image);
// A PCX file of the directory, decoded the same way.
Decoded LoadPcxFile(const std::filesystem::path& dist, const std::string& name);

}  // namespace artcheck
