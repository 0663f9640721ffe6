#include "dawnsight/gfx/pcx.h"

#include "dawnsight/gfx/archive_directory.h"
#include "dawnsight/gfx/cost.h"
#include "platform/bytes.h"
#include "platform/vga/ports.h"
#include "runtime/file.h"

namespace dawnsight {

namespace {

constexpr uint16_t kHeaderBytes = 128;
constexpr uint16_t kTrailerBytes = 769;
constexpr uint8_t kManufacturer = 0x0A;
constexpr uint8_t kPaletteMarker = 0x0C;

}  // namespace

void PcxLoader::PutPixel(uint16_t x, uint16_t col, uint16_t row, uint16_t target, uint8_t transparent,
                         uint8_t v) {
  if (transparent == 1 && v == 0) return;
  const uint16_t column = static_cast<uint16_t>(x + col);
  if (target <= 3) {
    machine.Out16(pc::vga::kSeqIndex, static_cast<uint16_t>(pc::vga::kSeqMapMask | ((1u << (column & 3)) << 8)));
    machine.Poke(kVideoMem, static_cast<uint16_t>(target * kPageBytes + row * vga.RowBytes + column / 4), v);
    machine.Cycles(cost::kPlanarPixel);
  } else {
    vga.Seg(target).Put(static_cast<uint16_t>(row * kRowPitch + column), v);
  }
}

bool PcxLoader::DecodePixels(runtime::File& file, uint16_t x, uint16_t y, uint16_t target, uint8_t transparent) {
  const uint8_t* header = PcxBuffer.data();
  if (header[0] != kManufacturer || header[3] != 8) return false;
  const uint16_t width = static_cast<uint16_t>(pc::Word(header + 8) - pc::Word(header + 4) + 1);
  const uint16_t height = static_cast<uint16_t>(pc::Word(header + 10) - pc::Word(header + 6) + 1);
  uint16_t row = y;
  const uint16_t end_row = static_cast<uint16_t>(y + height);
  uint16_t col = 0;
  uint8_t run = 0;
  int64_t cycles = 0;
  uint16_t n;
  do {
    n = file.Read(PcxBuffer.data(), static_cast<uint16_t>(PcxBuffer.size()));
    machine.ChargeRamBytes(n);
    for (uint16_t i = 0; i < n && row < end_row; ++i) {
      const uint8_t b = PcxBuffer[i];
      cycles += cost::kPcxPerByte;
      if (run != 0) {
        // A run that reaches the end of its row goes on at column 0 of the next row.
        for (uint8_t k = 0; k < run && row < end_row; ++k) {
          PutPixel(x, col, row, target, transparent, b);
          cycles += cost::kPcxPerRunPixel;
          ++col;
          if (col == width && k + 1 < run) {
            col = 0;
            ++row;
          }
        }
        run = 0;
      } else if (b >= 0xC0) {
        run = b & 0x3F;
      } else {
        PutPixel(x, col, row, target, transparent, b);
        ++col;
      }
      if (col == width) {
        col = 0;
        ++row;
        machine.Cycles(cycles);
        cycles = 0;
      }
    }
    machine.Cycles(cycles);
    cycles = 0;
  } while (n != 0 && row != end_row);
  return true;
}

void PcxLoader::ReadPaletteTrailer(runtime::File& file, uint32_t position, bool install) {
  file.Seek(position);
  file.ReadExact(PcxBuffer.data(), kTrailerBytes);
  machine.ChargeRamBytes(kTrailerBytes);
  if (PcxBuffer[0] != kPaletteMarker) return;
  for (int i = 1; i < kTrailerBytes; ++i) PcxBuffer[i] = static_cast<uint8_t>(PcxBuffer[i] / 4);
  machine.Cycles(768 * cost::kSegmentOpPerByte);
  if (install) palette.SetDacBlock(0, 256, PcxBuffer.data() + 1);
}

void PcxLoader::LoadArchiveImage(uint16_t archive, uint16_t image, uint16_t x, uint16_t y, uint16_t target,
                                 uint8_t transparent, uint8_t keepPalette) {
  const Archive* a = ArchiveByCode(archive);
  if (a == nullptr || image < 1 || image > a->images.size()) return;
  const ArchiveEntry& entry = a->images[image - 1];
  runtime::File file(machine, a->file_name, std::string("LoadArchiveImage(") + a->file_name + ")");
  file.Seek(entry.offset);
  file.ReadExact(PcxBuffer.data(), kHeaderBytes);
  if (DecodePixels(file, x, y, target, transparent)) {
    ReadPaletteTrailer(file, entry.offset + entry.size - kTrailerBytes, keepPalette == 0);
  }
  file.Close();
}

void PcxLoader::LoadPcxFile(std::string_view name, uint16_t x, uint16_t y, uint16_t target,
                            uint8_t transparent) {
  runtime::File file(machine, name, "LoadPcxFile(" + std::string(name) + ")");
  file.ReadExact(PcxBuffer.data(), kHeaderBytes);
  if (DecodePixels(file, x, y, target, transparent)) {
    const uint32_t size = file.Size();
    // A file shorter than a trailer reads short from 0 and ends with the read error.
    ReadPaletteTrailer(file, size >= kTrailerBytes ? size - kTrailerBytes : 0, true);
  }
  file.Close();
}

void PcxLoader::LoadPicture(std::string_view name, uint16_t x, uint16_t y, uint16_t target, uint8_t transparent,
                            uint8_t format) {
  if (format == 1) {
    LoadPcxFile(name, x, y, target, transparent);
  } else if (format == 0) {
    gif.LoadGifFile(name, x, y, target, transparent);
  }
}

}  // namespace dawnsight
