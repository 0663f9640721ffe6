// Writing a frame as a PNG file: 8-bit RGB at the frame's native size, fast compression.
//
// The encoding is chosen for speed on the frames the machine makes (big areas of one colour, mode 13h
// pixels doubled in both directions): each row filtered against the row above ("up", which turns a
// doubled row into zeros), then deflated at zlib's fastest level; text frames with run-length matching
// only, which finds the runs they are made of. Pixels are exact whatever the settings; only the size of
// the file depends on them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/vga/frame.h"

namespace pc {

// The PNG file of the frame's pixels (it must have them). Throws OutputError when the frame has none.
std::vector<uint8_t> EncodePng(const vga::Frame& frame);

// Writes the frame's pixels (it must have them) to file: complete under its name, or not at all. Throws
// OutputError naming the file and the reason when it cannot be written.
void WritePng(const std::filesystem::path& file, const vga::Frame& frame);

}  // namespace pc
