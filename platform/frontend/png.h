// Writing a frame as a PNG file: 8-bit RGB at the frame's native size, fast compression.
#pragma once

#include <filesystem>

#include "platform/vga/frame.h"

namespace pc {

// Writes the frame's pixels (it must have them) to file. Throws OutputError when the file cannot be
// written.
void WritePng(const std::filesystem::path& file, const vga::Frame& frame);

}  // namespace pc
