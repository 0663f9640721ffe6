#include "platform/frontend/png.h"

#include <png.h>
#include <zlib.h>

#include <bit>
#include <cstring>
#include <string>

#include "platform/frontend/output.h"
#include "platform/frontend/output_file.h"

namespace pc {
namespace {

struct Encoding {
  std::vector<uint8_t>* out;
  std::string error;
};

[[noreturn]] void PngError(png_structp png, png_const_charp message) {
  static_cast<Encoding*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

void PngWrite(png_structp png, png_bytep data, png_size_t size) {
  std::vector<uint8_t>& out = *static_cast<Encoding*>(png_get_io_ptr(png))->out;
  out.insert(out.end(), data, data + size);
}

void PngFlush(png_structp) {}

}  // namespace

std::vector<uint8_t> EncodePng(const vga::Frame& frame) {
  if (frame.rgb.empty() || frame.rgb.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height)) {
    throw OutputError("the frame has no pixels");
  }
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) / 4);
  Encoding encoding{&out, {}};
  // One row at a time in R, G, B bytes (one spare byte: each pixel is stored as four, the fourth taken
  // by the next pixel's red).
  std::vector<png_byte> row(static_cast<size_t>(frame.width) * 3 + 1);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoding, PngError, PngWarning);
  if (!png) throw OutputError("out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw OutputError("out of memory");
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw OutputError("encoding a PNG: " + encoding.error);
  }
  png_set_write_fn(png, &encoding, PngWrite, PngFlush);
  png_set_compression_level(png, 1);
  // Text frames are long runs of the same few colours, which run-length matching finds fastest; the
  // graphics modes need zlib's short matches too.
  png_set_compression_strategy(png, frame.mode == vga::DisplayMode::kText ? Z_RLE : Z_DEFAULT_STRATEGY);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < frame.height; ++y) {
    const uint32_t* src = frame.rgb.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.width);
    static_assert(std::endian::native == std::endian::little);
    for (int x = 0; x < frame.width; ++x) {
      const uint32_t rgb0 = __builtin_bswap32(src[x] << 8);  // the bytes R, G, B, 0 in memory
      std::memcpy(&row[3 * static_cast<size_t>(x)], &rgb0, 4);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void WritePng(const std::filesystem::path& file, const vga::Frame& frame) {
  std::vector<uint8_t> bytes;
  try {
    bytes = EncodePng(frame);
  } catch (const OutputError& e) {
    throw OutputError("writing " + file.string() + ": " + e.what());
  }
  WriteWholeFile(file, bytes.data(), bytes.size());
}

}  // namespace pc
