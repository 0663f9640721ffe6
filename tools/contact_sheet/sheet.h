// A picture sheet for the build's look-at tools (the contact sheet, the storyboard): an RGB canvas, small
// labels in a 3 x 5 letter set drawn at twice its size, and a PNG writer that leaves the file complete or
// absent (it writes beside the target and renames).
#pragma once

#include <png.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace sheets {

struct Sheet {
  int width, height;
  std::vector<uint8_t> rgb;
  void Put(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    p[0] = r;
    p[1] = g;
    p[2] = b;
  }
};

// A 3 x 5 letter set for the labels, one row of three bits per line.
inline const std::array<uint8_t, 5>* Glyph(char c) {
  static const std::array<uint8_t, 5> kDigits[10] = {
      {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
      {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};
  static const std::array<uint8_t, 5> kLetters[26] = {
      {2, 5, 7, 5, 5}, {6, 5, 6, 5, 6}, {3, 4, 4, 4, 3}, {6, 5, 5, 5, 6}, {7, 4, 6, 4, 7}, {7, 4, 6, 4, 4},
      {3, 4, 5, 5, 3}, {5, 5, 7, 5, 5}, {7, 2, 2, 2, 7}, {1, 1, 1, 5, 2}, {5, 5, 6, 5, 5}, {4, 4, 4, 4, 7},
      {5, 7, 7, 5, 5}, {6, 5, 5, 5, 5}, {2, 5, 5, 5, 2}, {6, 5, 6, 4, 4}, {2, 5, 5, 6, 3}, {6, 5, 6, 5, 5},
      {3, 4, 2, 1, 6}, {7, 2, 2, 2, 2}, {5, 5, 5, 5, 7}, {5, 5, 5, 5, 2}, {5, 5, 7, 7, 5}, {5, 5, 2, 5, 5},
      {5, 5, 2, 2, 2}, {7, 1, 2, 4, 7}};
  static const std::array<uint8_t, 5> kPlus = {0, 2, 7, 2, 0}, kDot = {0, 0, 0, 0, 2}, kSpace = {0, 0, 0, 0, 0};
  if (c >= '0' && c <= '9') return &kDigits[c - '0'];
  if (c >= 'A' && c <= 'Z') return &kLetters[c - 'A'];
  if (c == '+') return &kPlus;
  if (c == '.') return &kDot;
  return &kSpace;
}

inline void Label(Sheet& s, int x, int y, const std::string& text) {
  for (char c : text) {
    const auto& g = *Glyph(c);
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col)
        if (g[static_cast<size_t>(row)] & (4 >> col))
          for (int k = 0; k < 4; ++k) s.Put(x + col * 2 + (k & 1), y + row * 2 + (k >> 1), 230, 230, 230);
    x += 8;
  }
}

inline bool WritePngData(FILE* f, const Sheet& s) {
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(s.width), static_cast<png_uint_32>(s.height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < s.height; ++y)
    png_write_row(png, const_cast<png_bytep>(&s.rgb[static_cast<size_t>(y) * s.width * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// Writes the sheet to path: first to path + ".part", renamed over path once complete; on failure
// neither file is left.
inline bool WritePng(const std::filesystem::path& path, const Sheet& s) {
  std::filesystem::path part = path;
  part += ".part";
  bool ok = WritePngData(std::fopen(part.c_str(), "wb"), s);
  std::error_code ec;
  if (ok) std::filesystem::rename(part, path, ec);
  if (!ok || ec) {
    std::filesystem::remove(part, ec);
    return false;
  }
  return true;
}

}  // namespace sheets
