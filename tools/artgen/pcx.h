// The picture file writer of the art generator: 8-bit single-plane PCX files with run-length rows and a
// 256-colour trailer, sized to an exact slot when a slot is given. It models nothing of the program's
// loader; it only writes what that loader (and any PCX reader) reads.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace artgen {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;  // 6-bit DAC values, 0..63
};

using Palette = std::array<Rgb, 256>;

// An indexed picture: width x height bytes, row after row, with its palette.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  Palette palette{};

  Picture() = default;
  Picture(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline constexpr int kPcxHeaderBytes = 128;
inline constexpr int kPaletteTrailerBytes = 769;  // 0Ch and 256 RGB triples

// The run-length data of the rows: runs never cross a row end, a run counts at most 63, and a single
// pixel of C0h or above is written as a run of one.
std::vector<uint8_t> EncodeRows(const Picture& picture);

// The same rows coded in exactly target bytes, when that is possible: the data is made longer by coding
// single pixels as runs of one and by splitting runs, so that every PCX reader still sees the same rows and
// finds the trailer right after them. nullopt when target is shorter than the compact coding.
std::optional<std::vector<uint8_t>> EncodeRowsExact(const Picture& picture, size_t target);

// The whole PCX file. Without a slot the file is as long as its data needs. With a slot the file is
// exactly slot bytes long: the row data is stretched to fill it (see EncodeRowsExact), and should that
// be impossible by a byte, the gap before the trailer is zero-filled. nullopt when the data does not fit.
std::optional<std::vector<uint8_t>> EncodePcx(const Picture& picture, std::optional<size_t> slot = std::nullopt);

// Bytes the file of this picture needs at least: header, row data and trailer.
size_t PcxBytes(const Picture& picture);

}  // namespace artgen
