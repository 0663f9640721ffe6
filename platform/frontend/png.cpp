#include "platform/frontend/png.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdlib>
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

// Memory for libpng and zlib (the compressor's window and tables, some hundreds of KB an image), kept by
// each thread from image to image: taken from and given back to the system for every frame, it costs
// page faults and trims that have the encoders on several threads wait for each other.
class BlockCache {
 public:
  ~BlockCache() {
    for (void* block : free_) std::free(block);
  }
  void* Take(size_t size) {
    for (size_t i = 0; i < free_.size(); ++i) {
      if (SizeOf(free_[i]) == size) {
        void* block = free_[i];
        free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
        return Data(block);
      }
    }
    void* block = std::malloc(size + kHeader);
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    return Data(block);
  }
  void Give(void* data) {
    if (!data) return;
    void* block = static_cast<char*>(data) - kHeader;
    if (free_.size() < kKept) {
      free_.push_back(block);
    } else {
      std::free(block);
    }
  }

 private:
  static constexpr size_t kHeader = alignof(std::max_align_t);
  static constexpr size_t kKept = 16;
  static size_t SizeOf(void* block) {
    size_t size;
    std::memcpy(&size, block, sizeof size);
    return size;
  }
  static void* Data(void* block) { return static_cast<char*>(block) + kHeader; }
  std::vector<void*> free_;
};

thread_local BlockCache png_memory;

png_voidp PngMalloc(png_structp, png_alloc_size_t size) { return png_memory.Take(size); }
void PngFree(png_structp, png_voidp data) { png_memory.Give(data); }

// The frame as indexes into a palette of its colours (in the order they first appear), when it has at
// most 256: nothing then when it has more.
bool IndexColours(const vga::Frame& frame, std::vector<png_byte>& indexes, std::vector<png_byte>& palette) {
  constexpr uint32_t kSlots = 1024;  // open addressing, at most a quarter full
  std::array<uint32_t, kSlots> keys{};
  std::array<int16_t, kSlots> values;
  values.fill(-1);
  palette.clear();
  indexes.resize(frame.rgb.size());
  uint32_t last = ~0u;
  png_byte last_index = 0;
  // The index of colour c, which differs from the last one looked up; false when c is a 257th colour.
  const auto look_up = [&](uint32_t c) {
    uint32_t slot = (c * 2654435761u) >> 22;
    while (values[slot] >= 0 && keys[slot] != c) slot = (slot + 1) & (kSlots - 1);
    if (values[slot] < 0) {
      if (palette.size() == 3 * 256) return false;
      keys[slot] = c;
      values[slot] = static_cast<int16_t>(palette.size() / 3);
      palette.insert(palette.end(), {static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8), static_cast<png_byte>(c)});
    }
    last = c;
    last_index = static_cast<png_byte>(values[slot]);
    return true;
  };
  const size_t width = static_cast<size_t>(frame.width);
  for (size_t y = 0; y < static_cast<size_t>(frame.height); ++y) {
    const uint32_t* row = frame.rgb.data() + y * width;
    png_byte* out = indexes.data() + y * width;
    // A row equal to the one above it (the graphics modes show every row twice) has its indexes, and
    // brings no new colour.
    if (y > 0 && std::memcmp(row, row - width, sizeof(uint32_t) * width) == 0) {
      std::memcpy(out, out - width, width);
      continue;
    }
    // Two dots at a time: in the graphics modes a pixel is two dots of one colour.
    size_t x = 0;
    for (; x + 2 <= width; x += 2) {
      uint64_t two;
      std::memcpy(&two, row + x, sizeof two);
      const auto a = static_cast<uint32_t>(two), b = static_cast<uint32_t>(two >> 32);
      if (a != last && !look_up(a)) return false;
      out[x] = last_index;
      if (b != last && !look_up(b)) return false;
      out[x + 1] = last_index;
    }
    for (; x < width; ++x) {
      if (row[x] != last && !look_up(row[x])) return false;
      out[x] = last_index;
    }
  }
  return true;
}

}  // namespace

void PreparePng(const vga::Frame& frame, PngPicture& picture) {
  if (frame.rgb.empty() || frame.rgb.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height)) {
    throw OutputError("the frame has no pixels");
  }
  picture.width = frame.width;
  picture.height = frame.height;
  picture.mode = frame.mode;
  picture.indexed = IndexColours(frame, picture.indexes, picture.palette);
  if (picture.indexed) {
    picture.rgb.clear();
  } else {
    picture.indexes.clear();
    picture.palette.clear();
    picture.rgb = frame.rgb;
  }
}

std::vector<uint8_t> EncodePng(const vga::Frame& frame) {
  std::vector<uint8_t> out;
  EncodePng(frame, out);
  return out;
}

void EncodePng(const vga::Frame& frame, std::vector<uint8_t>& out) {
  // Kept from frame to frame by each thread: encoders on several threads then take no new memory from
  // the system per frame, which would have them wait for each other.
  thread_local PngPicture picture;
  PreparePng(frame, picture);
  EncodePng(picture, out);
}

void EncodePng(const PngPicture& picture, std::vector<uint8_t>& out) {
  out.clear();
  Encoding encoding{&out, {}};
  png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, &encoding, PngError, PngWarning, nullptr,
                                              PngMalloc, PngFree);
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
  // graphics modes need zlib's short matches too. No row filter: on these pictures it costs more time
  // than it saves bytes.
  png_set_compression_strategy(png, picture.mode == vga::DisplayMode::kText ? Z_RLE : Z_DEFAULT_STRATEGY);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
#ifdef PNG_CHECK_FOR_INVALID_INDEX_SUPPORTED
  // The palette indexes were made from the palette itself: libpng's check of every index of every row
  // (to warn of one beyond the palette) would find nothing, and costs a loop over each row.
  png_set_check_for_invalid_index(png, 0);
#endif
  const auto width = static_cast<size_t>(picture.width);
  if (picture.indexed) {
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::array<png_color, 256> colours;
    const size_t count = picture.palette.size() / 3;
    for (size_t i = 0; i < count; ++i) {
      colours[i] = png_color{picture.palette[3 * i], picture.palette[3 * i + 1], picture.palette[3 * i + 2]};
    }
    png_set_PLTE(png, info, colours.data(), static_cast<int>(count));
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
      png_write_row(png, picture.indexes.data() + static_cast<size_t>(y) * width);
    }
  } else {
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One row at a time in R, G, B bytes (one spare byte: each pixel is stored as four, the fourth taken
    // by the next pixel's red).
    thread_local std::vector<png_byte> row;
    row.resize(width * 3 + 1);
    for (int y = 0; y < picture.height; ++y) {
      const uint32_t* src = picture.rgb.data() + static_cast<size_t>(y) * width;
      static_assert(std::endian::native == std::endian::little);
      for (size_t x = 0; x < width; ++x) {
        const uint32_t rgb0 = __builtin_bswap32(src[x] << 8);  // the bytes R, G, B, 0 in memory
        std::memcpy(&row[3 * x], &rgb0, 4);
      }
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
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
