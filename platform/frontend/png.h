// Writing a frame as a PNG file at the frame's native size, fast compression.
//
// A frame of at most 256 colours (every text frame, and a graphics frame unless its palette changes
// during the scan-out) is written as 8-bit palette indexes, its colours in the order they first appear;
// any other as 8-bit RGB. The pixels are the same either way; a third of the bytes go through zlib. No
// row filter, zlib's fastest level, and for text frames run-length matching only, which finds the runs
// they are made of: the choice that is quickest on the machine's pictures; only the size of the file
// depends on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/vga/frame.h"

namespace pc {

// A frame made ready for its PNG file: its palette indexes and palette, or (more than 256 colours) its
// pixels. The file's bytes follow from these alone.
struct PngPicture {
  int width = 0, height = 0;
  vga::DisplayMode mode = vga::DisplayMode::kText;
  bool indexed = false;
  std::vector<uint8_t> indexes;  // indexed: one a pixel, row-major
  std::vector<uint8_t> palette;  // indexed: R, G, B of each colour, in the order they first appear
  std::vector<uint32_t> rgb;     // not indexed: the frame's pixels
  bool operator==(const PngPicture&) const = default;
};

// The frame's picture (it must have pixels) into picture, its storage reused. Throws OutputError when
// the frame has no pixels.
void PreparePng(const vga::Frame& frame, PngPicture& picture);
// The PNG file of a prepared picture into out (its storage reused).
void EncodePng(const PngPicture& picture, std::vector<uint8_t>& out);

// The PNG file of the frame's pixels (it must have them). Throws OutputError when the frame has none.
std::vector<uint8_t> EncodePng(const vga::Frame& frame);
// The same into out (its storage reused).
void EncodePng(const vga::Frame& frame, std::vector<uint8_t>& out);

// Writes the frame's pixels (it must have them) to file: complete under its name, or not at all. Throws
// OutputError naming the file and the reason when it cannot be written.
void WritePng(const std::filesystem::path& file, const vga::Frame& frame);

}  // namespace pc
