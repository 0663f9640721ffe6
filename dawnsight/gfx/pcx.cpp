#include "dawnsight/gfx/pcx.h"

#include "dawnsight/gfx/archive_directory.h"
#include "dawnsight/gfx/cost.h"
#include "dawnsight/wrap.h"
#include "platform/bytes.h"
#include "platform/vga/ports.h"
#include "runtime/file.h"

namespace dawnsight {

namespace {

constexpr u16 kHeaderBytes = 128;
constexpr u16 kTrailerBytes = 769;
constexpr u8 kManufacturer = 0x0A;
constexpr u8 kPaletteMarker = 0x0C;

}  // namespace

void PcxLoader::PutPixel(u16 x, u16 col, u16 row, u16 target, u8 transparent, u8 v) {
  if (transparent == 1 && v == 0) return;
  const u16 column = Wrap16(x + col);
  if (target <= 3) {
    machine.Out16(pc::vga::kSeqIndex, Wrap16(pc::vga::kSeqMapMask | ((1u << (column & 3)) << 8)));
    machine.Poke(kVideoMem, Wrap16(target * kPageBytes + row * vga.RowBytes + column / 4), v);
    machine.Cycles(cost::kPlanarPixel);
  } else {
    vga.Seg(target).Put(Wrap16(row * kRowPitch + column), v);
  }
}

bool PcxLoader::DecodePixels(runtime::File& file, u16 x, u16 y, u16 target, u8 transparent) {
  const u8* header = PcxBuffer.data();
  if (header[0] != kManufacturer || header[3] != 8) return false;
  const u16 width = Wrap16(pc::Word(header + 8) - pc::Word(header + 4) + 1);
  const u16 height = Wrap16(pc::Word(header + 10) - pc::Word(header + 6) + 1);
  u16 row = y;
  const u16 end_row = Wrap16(y + height);
  u16 col = 0;
  u8 run = 0;
  int64_t cycles = 0;
  u16 n;
  do {
    n = file.Read(PcxBuffer.data(), Wrap16(PcxBuffer.size()));
    machine.ChargeRamBytes(n);
    for (u16 i = 0; i < n && row < end_row; ++i) {
      const u8 b = PcxBuffer[i];
      cycles += cost::kPcxPerByte;
      if (run != 0) {
        // A run that reaches the end of its row goes on at column 0 of the next row.
        for (u8 k = 0; k < run && row < end_row; ++k) {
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

void PcxLoader::ReadPaletteTrailer(runtime::File& file, u32 position, bool install) {
  file.Seek(position);
  file.ReadExact(PcxBuffer.data(), kTrailerBytes);
  machine.ChargeRamBytes(kTrailerBytes);
  if (PcxBuffer[0] != kPaletteMarker) return;
  for (int i = 1; i < kTrailerBytes; ++i) PcxBuffer[i] = Wrap8(PcxBuffer[i] / 4);
  machine.Cycles(768 * cost::kSegmentOpPerByte);
  if (install) palette.SetDacBlock(0, 256, PcxBuffer.data() + 1);
}

void PcxLoader::LoadArchiveImage(u16 archive, u16 image, u16 x, u16 y, u16 target, u8 transparent, u8 keepPalette) {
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

void PcxLoader::LoadPcxFile(std::string_view name, u16 x, u16 y, u16 target, u8 transparent) {
  runtime::File file(machine, name, "LoadPcxFile(" + std::string(name) + ")");
  file.ReadExact(PcxBuffer.data(), kHeaderBytes);
  if (DecodePixels(file, x, y, target, transparent)) {
    const u32 size = file.Size();
    // A file shorter than a trailer reads short from 0 and ends with the read error.
    ReadPaletteTrailer(file, size >= kTrailerBytes ? size - kTrailerBytes : 0, true);
  }
  file.Close();
}

void PcxLoader::LoadPicture(std::string_view name, u16 x, u16 y, u16 target, u8 transparent, u8 format) {
  if (format == 1) {
    LoadPcxFile(name, x, y, target, transparent);
  } else if (format == 0) {
    gif.LoadGifFile(name, x, y, target, transparent);
  }
}

}  // namespace dawnsight
